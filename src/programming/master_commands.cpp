#include "programming/master_commands.h"

#include <QFile>
#include <algorithm>
#include <QLocale>
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

#include "signal/modes.h"
#include "station/channel_plan_model.h"
#include "station/file_lines.h"
#include "station/master_script.h"
#include "station/operator_log.h"
#include "station/station_clock.h"
#include "station/station_model.h"

namespace tarnvik {
namespace {

// Where a command came from, as the record of the air names it.
std::string SourceName(MasterCommands::Source source) {
  switch (source) {
    case MasterCommands::Source::kScript: return "master";
    case MasterCommands::Source::kTimetable: return "timetable";
    case MasterCommands::Source::kSchedule: return "schedule";
    case MasterCommands::Source::kOperator: return "operator";
  }
  return "master";
}

constexpr std::int64_t kCenturySeconds = 100LL * 366 * 86400;

// A form "PREFIX%i": the prepared line begins with prefix and an integer literal can be
// read after it, as C reads one with base 0 (sign, octal with a leading 0, hex with 0x).
bool MatchNumber(const QByteArray& line, const char* prefix, long& n) {
  // Text after the number is passed over, so "$WRAPOFF=3COMPLETEDPROGRAM." gives 3, and
  // "$START=010" gives 8. An overflowing number comes back as the end of long's range, which
  // IsChannel refuses and $WAIT clamps.
  if (!line.startsWith(prefix)) return false;
  const char* text = line.constData() + std::strlen(prefix);
  char* end = nullptr;
  errno = 0;
  n = std::strtol(text, &end, 0);
  return end != text;
}

// A whole field as C reads an integer literal with base 0, as the other commands read
// their numbers.
bool WholeNumber(const QByteArray& field, long& n) {
  const char* text = field.constData();
  char* end = nullptr;
  errno = 0;
  n = std::strtol(text, &end, 0);
  return end != text && *end == '\0' && errno == 0;
}

// Why a line that begins with '$' was not carried out: a command it does not know, or
// one of its own whose value cannot be read.
QByteArray UnreadReason(const QByteArray& prepared) {
  static const struct {
    const char* word;
    const char* form;
  } kForms[] = {
      {"$START", "$Start=N"},  {"$STOP", "$Stop=N"},   {"$WRAP", "$Wrap=N"},
      {"$WRAPOFF", "$WrapOff=N"}, {"$CWID", "$Cwid=N"}, {"$WAIT", "$Wait=S"},
      {"$TIME", "$Time=MM/DD/YYYY,hh:mm:ss"}, {"$MODE", "$Mode=N,MODE or $Mode=N,MODE,FREQ"},
  };
  const qsizetype equals = prepared.indexOf('=');
  const QByteArray word = equals < 0 ? prepared : prepared.left(equals);
  for (const auto& known : kForms)
    if (word == known.word) return QByteArray("not ") + known.form;
  return "unknown command";
}

}  // namespace

MasterCommands::MasterCommands(ProgrammingContext& context, ChannelSchedules& schedules)
    : context_(context),
      schedules_(schedules),
      current_(context.clock.Now().toSecsSinceEpoch()),
      lastTick_(context.clock.Now()) {}

// Commas are turned last: the typed blanks are gone by then, so the blanks left are field
// separators. "$Time=01/02/2030, 02:03:55 // x" becomes "$TIME=01/02/2030 02:03:55".
QByteArray PrepareLine(const QByteArray& line) {
  QByteArray prepared = line.left(254);
  if (const auto comment = prepared.indexOf("//"); comment >= 0) prepared.truncate(comment);
  prepared = prepared.toUpper();
  prepared.replace(' ', "");
  prepared.replace('\t', "");
  prepared.replace(',', ' ');
  return prepared;
}

std::int64_t ParseDateTime(const QByteArray& text) {
  if (text.isEmpty()) return 0;
  int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
  if (std::sscanf(text.constData(), "%d/%d/%d %d:%d:%d", &month, &day, &year, &hour, &minute, &second) != 6)
    return 0;
  // Numbers at the ends of int cannot be shifted into the calendar's fields: such a
  // moment is none at all.
  if (month == INT_MIN || year < INT_MIN + 1900) return 0;
  std::tm tm{};
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_year = year - 1900;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;  // the local rules decide
  const std::time_t t = std::mktime(&tm);
  return t == static_cast<std::time_t>(-1) ? 0 : static_cast<std::int64_t>(t);
}

MasterScript& MasterCommands::Script() { return context_.model.Master(); }

MasterCommands::Outcome MasterCommands::Execute(const QByteArray& line, Source source) {
  const QByteArray prepared = PrepareLine(line);
  if (!prepared.startsWith('$')) {
    // Nothing to do, but the operator learns that the line was read and passed over.
    if (!prepared.isEmpty()) context_.log.WriteLog("Skipped master line: " + line.left(200));
    return Outcome::kDone;
  }
  StationModel& model = context_.model;
  long n = 0;

  if (MatchNumber(prepared, "$RELOAD=", n)) {
    if (IsChannel(n)) schedules_.LoadSchedule(static_cast<int>(n - 1));
    return Outcome::kDone;
  }
  if (prepared.contains("$RELOAD")) {
    Reload(prepared, source);
    return Outcome::kRestarted;
  }
  if (MatchNumber(prepared, "$START=", n)) {
    if (!IsChannel(n)) return Outcome::kDone;
    const int c = static_cast<int>(n - 1);
    model.SetTxOn(c, true);
    model.SetStatus(c, STATUS_ON);
    schedules_.StartChannel(c);
    context_.channels[c].Idle();
    return Outcome::kDone;
  }
  if (MatchNumber(prepared, "$STOP=", n)) {
    if (!IsChannel(n)) return Outcome::kDone;
    const int c = static_cast<int>(n - 1);
    context_.log.WriteLog("Script commanded STOP");
    model.SetTxOn(c, false);
    model.SetStatus(c, STATUS_OFF);
    schedules_.StartChannel(c);
    context_.channels[c].CarrierOff();
    return Outcome::kDone;
  }
  if (MatchNumber(prepared, "$WRAP=", n)) {
    if (!IsChannel(n)) return Outcome::kDone;
    const int c = static_cast<int>(n - 1);
    ChannelProgram& program = model.Program(c);
    program.Load({QString("$cwid=%1").arg(n), QString("$wrapoff=%1 Completed program.").arg(n)});
    program.SetNext("Footer.txt");
    context_.channels[c].MarkOn();
    return Outcome::kDone;
  }
  if (MatchNumber(prepared, "$WRAPOFF=", n)) {
    if (!IsChannel(n)) return Outcome::kDone;
    const int c = static_cast<int>(n - 1);
    context_.channels[c].SwitchOffAfterQueued();
    model.Program(c).Clear();
    return Outcome::kDone;
  }
  if (prepared.startsWith("$TIME=")) {
    char date[256], time[256];
    const QByteArray text = prepared.mid(6);
    if (std::sscanf(text.constData(), "%255s %255s", date, time) == 2) {
      target_ = ParseDateTime(text);
      if (target_ < current_) return Outcome::kDone;
      // The script's line stays where it is and is read again each second; the
      // timetable's holds the script; a schedule's only sets the countdown.
      if (source == Source::kScript) return Outcome::kKept;
      if (source == Source::kTimetable) Script().Hold(target_);
      return Outcome::kDone;
    }
  }
  if (MatchNumber(prepared, "$WAIT=", n)) {
    // A wait is held within a century either way: beyond that the sum would leave the
    // calendar (or the integer) and wrap into the past.
    const std::int64_t seconds = std::clamp<std::int64_t>(n, -kCenturySeconds, kCenturySeconds);
    Script().Hold(current_ + seconds);
    return Outcome::kDone;
  }
  if (prepared.contains("$KILL")) {
    // The script stays as it is, for the next Run; this one goes no further.
    Script().Finish();
    if (context_.stop) context_.stop();
    return Outcome::kRestarted;
  }
  if (MatchNumber(prepared, "$CWID=", n)) {
    // Done once it has queued one identification: kept, a line of the script would
    // identify again every second.
    if (!IsChannel(n)) return Outcome::kDone;
    ChannelControl& channel = context_.channels[static_cast<int>(n - 1)];
    const ChannelControl::Speaking speaking(channel, SourceName(source) + " command " + prepared.toStdString());
    channel.SendStationId();
    return Outcome::kDone;
  }
  if (prepared.startsWith("$MODE=")) {
    ChangeMode(prepared);
    return Outcome::kDone;
  }
  if (prepared.contains("$-")) return Outcome::kDone;
  context_.log.WriteLog("*ERROR - " + prepared + ": " + UnreadReason(prepared));
  return Outcome::kDone;
}

void MasterCommands::Reload(const QByteArray& prepared, Source source) {
  LoadTimetable();
  QStringList lines;
  QList<int> tooLong;
  if (!ReadMasterFile(context_.files.Path(MasterScript::kFileName), lines, &tooLong)) {
    Script().Load({}, false);
    context_.log.WriteLog("*Err ProcessListBoxCommand Reload- " + prepared);
    return;
  }
  for (const int number : tooLong) context_.log.WriteLog(TooLongLineText(MasterScript::kFileName, number, kMaxMasterLine));
  // From the script or the timetable the new script follows at once; from the operator,
  // or a schedule, after the wait for load.
  Script().Load(lines, source != Source::kScript && source != Source::kTimetable);
}

void MasterCommands::LoadAtStartUp() {
  if (QFile::exists(context_.files.Path(MasterScript::kFileName))) {
    Reload();
    return;
  }
  LoadTimetable();
  Script().Load({}, false);
  context_.log.WriteLog(QByteArray("No ") + MasterScript::kFileName + " in the station: the master script is empty");
}

void MasterCommands::LoadTimetable() {
  timetable_.clear();
  QFile file(context_.files.Path(kTimetableFile));
  if (!file.open(QIODevice::ReadOnly)) return;  // a station without one
  const TimetableRead read = ReadTimetable(file.read(1 << 20));
  for (const QByteArray& complaint : read.complaints)
    context_.log.WriteLog(QByteArray("*Err ") + kTimetableFile + " " + complaint + " - the line is left out");
  timetable_ = read.lines;
  context_.log.WriteLog(QByteArray(kTimetableFile) + ": " + QByteArray::number(timetable_.size()) + " lines");
  for (const TimetableLine& line : timetable_)
    context_.log.WriteLog("Timetable line " + QByteArray::number(line.lineNumber) + ": " + line.Describe());
}

void MasterCommands::RunTimetable(const QDateTime& previous, const QDateTime& now) {
  const QDateTime from = std::max(previous, now.addSecs(-kTimetableCatchUpSeconds));
  for (const TimetableLine& line : DueLines(timetable_, from, now)) {
    if (!context_.engineRunning()) return;  // a $Kill before it
    context_.log.WriteLog("Timetable line " + QByteArray::number(line.lineNumber) + ": " + line.command);
    // A $Wait or $Time holds the script, as it would have standing at its top.
    Execute(line.command, Source::kTimetable);
  }
}

void MasterCommands::ChangeMode(const QByteArray& prepared) {
  auto refuse = [&](const QByteArray& why) { context_.log.WriteLog("*ERROR - " + prepared + ": " + why); };
  const QList<QByteArray> fields = prepared.mid(static_cast<qsizetype>(std::strlen("$MODE="))).split(' ');
  if (fields.size() < 2 || fields.size() > 3) return refuse("not $Mode=N,MODE or $Mode=N,MODE,FREQ");
  long n = 0;
  if (!WholeNumber(fields[0], n) || !IsChannel(n)) return refuse("no channel " + fields[0].left(24) + " (1..16)");
  const int c = static_cast<int>(n - 1);
  const ModeRow* mode = FindModeByOption(fields[1].toStdString());
  if (!mode) {
    return refuse("unknown mode " + fields[1].left(24) + " (" + QByteArray::fromStdString(ModeNames(", ", " or ")) +
                  ")");
  }
  std::optional<double> frequency;
  if (fields.size() == 3) {
    bool ok = false;
    frequency = fields[2].toDouble(&ok);
    if (!ok || !std::isfinite(*frequency)) return refuse("frequency " + fields[2].left(24) + " is no number");
  }
  ChannelPlanModel& plan = context_.model.Plan();
  if (!plan.Running()) return refuse("the station is not running");
  ChannelPlan line = plan.RunPlan()[c];
  line.mode = mode->code;
  if (frequency) line.frequency = *frequency;
  // The same rules as at Run: a change that could not work leaves the channel as it is.
  const PlanCheck check = plan.CheckRunChange(c, line);
  if (!check.refusal.empty()) return refuse(QByteArray::fromStdString(check.refusal));
  if (!context_.channels[c].ChangePlan(line.mode, frequency)) return refuse("the channel is not ready");
  plan.ChangeRunLine(c, line);
  context_.log.WriteLog("Channel " + QByteArray::number(n) + " for this run: " + mode->name + " at " +
                        QByteArray::number(line.frequency, 'g', 12) + " Hz");
  for (const std::string& warning : check.warnings) context_.log.WriteLog(QByteArray::fromStdString(warning));
}

void MasterCommands::RunScriptStep() {
  MasterScript& script = Script();
  if (script.Held()) {
    target_ = script.HoldUntil();
    if (target_ < current_) script.Release();
    return;
  }
  if (!script.HasNext()) return;
  if (Execute(script.Next().toLatin1(), Source::kScript) == Outcome::kDone) script.Advance();
}

void MasterCommands::ClockTick() {
  const QDateTime now = context_.clock.Now();
  current_ = now.toSecsSinceEpoch();
  // English names whatever the operator's locale: "Wed Jan 02 02:03:55 1980".
  QString text = QLocale(QLocale::C).toString(now, "ddd MMM dd HH:mm:ss yyyy");
  const bool running = context_.engineRunning();
  // A wait belongs to the run: a stopped station waits for nothing.
  if (!running) target_ = 0;
  if (target_ > current_) text += QString::asprintf("   wait %lld s", static_cast<long long>(target_ - current_));
  context_.model.SetClockText(text);

  const QDateTime previous = std::exchange(lastTick_, now);
  // Without its card the station stands still: the script keeps its line, and the
  // timetable's moments that pass are not made up, as while stopped.
  if (!context_.model.MasterEnabled() || !running || context_.model.CardAway()) return;
  RunTimetable(previous, now);
  if (context_.engineRunning()) RunScriptStep();
}

}  // namespace tarnvik
