/*
 * Interprets the "$" commands and, at each clock tick, feeds them from the timetable and then from
 * the top of the master list. ClockTick first takes the present second into current_, which $Wait
 * and $Time reckon from, then runs the due timetable lines and at most one line of the list.
 * ProcessListBoxCommand tells its caller whether to delete the line. The list itself is thus the
 * script's state, and a wait is a $Time line left in it until its moment has passed.
 */
#include "programming/master_commands.h"

#include <QFile>
#include <QSaveFile>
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

#include "panel/operator_log.h"
#include "panel/panel.h"
#include "panel/station_clock.h"
#include "programming/channel_plan_model.h"
#include "signal/modes.h"

namespace tarnvik {
namespace {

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

// Made to be read back: PrepareLine turns the comma into the blank between date and time and drops
// the one at the end.
QByteArray FormatDateTime(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[80];
  std::snprintf(text, sizeof text, "%02d/%02d/%4lld,%02d:%02d:%02d ", tm.tm_mon + 1, tm.tm_mday,
                static_cast<long long>(tm.tm_year) + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

// A refused or unknown command also returns true, so a bad line does not hold up the list. The
// tests run in order: a narrower form must stand before a contains() test that would also take it.
bool MasterCommands::ProcessListBoxCommand(const QByteArray& line) {
  const QByteArray prepared = PrepareLine(line);
  if (!prepared.startsWith('$')) {
    // Nothing to do, but the operator learns that the line was read and passed over.
    if (!prepared.isEmpty()) context_.log.WriteLog("Skipped master line: " + line.left(200));
    return true;
  }
  Panel& panel = context_.panel;
  long n = 0;

  if (MatchNumber(prepared, "$RELOAD=", n)) {
    if (IsChannel(n)) schedules_.LoadSchedule(static_cast<int>(n - 1));
    return true;
  }
  if (prepared.contains("$RELOAD")) {
    Reload(prepared);
    return true;
  }
  if (MatchNumber(prepared, "$START=", n)) {
    if (!IsChannel(n)) return true;
    const int c = static_cast<int>(n - 1);
    // StartChannel goes by the box, so it is checked first. It may be unchecked again there, when
    // the engine is not running or schedule.lst is missing and no remote user is connected.
    panel.TxOnBox(c).SetChecked(true);
    panel.SetChannelStatusIcon(c, STATUS_ON);
    schedules_.StartChannel(c);
    context_.channels[c].Idle();
    return true;
  }
  if (MatchNumber(prepared, "$STOP=", n)) {
    if (!IsChannel(n)) return true;
    const int c = static_cast<int>(n - 1);
    context_.log.WriteLog("Script commanded STOP");
    // With the box already unchecked, StartChannel returns before it loads a schedule; unchecked
    // afterwards, the program would be loaded anew.
    panel.TxOnBox(c).SetChecked(false);
    panel.SetChannelStatusIcon(c, STATUS_OFF);
    schedules_.StartChannel(c);
    context_.channels[c].CarrierOff();
    return true;
  }
  if (MatchNumber(prepared, "$WRAP=", n)) {
    if (!IsChannel(n)) return true;
    const int c = static_cast<int>(n - 1);
    ChannelProgram& program = context_.programs[c];
    // Load empties the current entry, so Footer.txt has to be set after it. The channel then works
    // through Footer.txt, $cwid and $wrapoff in turn, and $wrapoff empties the program.
    program.Load({QString("$cwid=%1").arg(n), QString("$wrapoff=%1 Completed program.").arg(n)});
    program.SetCurrent("Footer.txt");
    context_.channels[c].MarkOn();
    return true;
  }
  if (MatchNumber(prepared, "$WRAPOFF=", n)) {
    if (!IsChannel(n)) return true;
    const int c = static_cast<int>(n - 1);
    context_.channels[c].SwitchOffAfterQueued();
    context_.programs[c].Clear();
    return true;
  }
  if (prepared.startsWith("$TIME=")) {
    char date[256], time[256];
    const QByteArray text = prepared.mid(6);
    if (std::sscanf(text.constData(), "%255s %255s", date, time) == 2) {
      target_ = ParseDateTime(text);
      // A $Time line is held while its moment is now or ahead. Once past, it is deleted here and
      // the next line waits for the next tick. A text without all six numbers gives 0 and counts
      // as past.
      if (target_ < current_) DeleteFirstLine();
      return false;
    }
  }
  // The relative wait becomes an absolute one, since the top line is read again at each tick. With
  // ticks a second apart, $Wait=5 read at second 100 leaves a $Time for 105, held through 105 and
  // deleted at 106. The old line goes first: a deletion after the insertion would take the new
  // one.
  if (MatchNumber(prepared, "$WAIT=", n)) {
    DeleteFirstLine();
    // A wait is held within a century either way: beyond that the sum would leave the
    // calendar (or the integer) and wrap into the past.
    const std::int64_t seconds = std::clamp<std::int64_t>(n, -kCenturySeconds, kCenturySeconds);
    panel.masterList.InsertString(0, QString::fromLatin1("$Time=" + FormatDateTime(current_ + seconds)));
    return false;
  }
  if (prepared.contains("$KILL")) {
    panel.masterList.ResetContent();
    if (context_.stop) context_.stop();
    return true;
  }
  if (MatchNumber(prepared, "$CWID=", n)) {
    // Consumed once it has queued one identification: kept, a line at the top of the
    // master list would identify again every second.
    if (!IsChannel(n)) return true;
    context_.channels[static_cast<int>(n - 1)].SendStationId();
    return true;
  }
  if (prepared.startsWith("$MODE=")) {
    ChangeMode(prepared);
    return true;
  }
  if (prepared.contains("$-")) return true;
  context_.log.WriteLog("*ERROR - " + prepared);
  return true;
}

// A caller that deletes the top line after $Reload takes kWaitLine away, not the file's first
// line. OnReload ignores the result, so there the wait stays and runs. If Master.lst cannot be
// opened, the list stays empty.
void MasterCommands::Reload(const QByteArray& prepared) {
  LoadTimetable();
  Panel& panel = context_.panel;
  panel.masterList.ResetContent();
  QFile file(kMasterFile);
  if (!file.open(QIODevice::ReadOnly)) {
    context_.log.WriteLog("*Err ProcessListBoxCommand Reload- " + prepared);
    return;
  }
  panel.masterList.AddString(kWaitLine);
  while (!file.atEnd()) {
    // Lines of at most 255 characters; a longer one reads as several.
    QByteArray text = file.readLine(256);
    while (text.endsWith('\n') || text.endsWith('\r')) text.chop(1);
    // An empty line is not added: ClockTick neither runs nor deletes one, so at the top it would
    // hold the list.
    if (!text.isEmpty()) panel.masterList.AddString(QString::fromLatin1(text));
  }
  file.close();
}

void MasterCommands::LoadTimetable() {
  timetable_.clear();
  QFile file(kTimetableFile);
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
  // With the last tick at 02:00:00 and now at 02:10:00, the span begins at 02:09:00; between
  // ordinary ticks it begins at the last one.
  const QDateTime from = std::max(previous, now.addSecs(-kTimetableCatchUpSeconds));
  Panel& panel = context_.panel;
  for (const TimetableLine& line : DueLines(timetable_, from, now)) {
    if (!context_.engineRunning()) return;  // a $Kill before it
    context_.log.WriteLog("Timetable line " + QByteArray::number(line.lineNumber) + ": " + line.command);
    // A $Wait or $Time stays there and holds the list, as it would have.
    panel.masterList.InsertString(0, QString::fromLatin1(line.command));
    // The line must stand at the top before it runs, as $Wait and a past $Time delete the top line
    // themselves. A second due line goes in above a $Time left by the first, so it is not held by
    // it.
    if (ProcessListBoxCommand(line.command)) DeleteFirstLine();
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
  ChannelPlanModel& plan = context_.plan;
  if (!plan.Running()) return refuse("the station is not running");
  // Starting from the run's own line keeps what the command does not name, the frequency included
  // when only a mode is given.
  ChannelPlan line = plan.RunPlan()[c];
  line.mode = mode->code;
  if (frequency) line.frequency = *frequency;
  // The same rules as at Run: a change that could not work leaves the channel as it is.
  const PlanCheck check = plan.CheckRunChange(c, line);
  if (!check.refusal.empty()) return refuse(QByteArray::fromStdString(check.refusal));
  // The run's plan is written only after the channel has accepted, so a refusal leaves the plan
  // untouched. A frequency that was not given is passed on as absent, not as the old value.
  if (!context_.channels[c].ChangePlan(line.mode, frequency)) return refuse("the channel is not ready");
  plan.ChangeRunLine(c, line);
  context_.log.WriteLog("Channel " + QByteArray::number(n) + " for this run: " + mode->name + " at " +
                        QByteArray::number(line.frequency, 'g', 12) + " Hz");
  for (const std::string& warning : check.warnings) context_.log.WriteLog(QByteArray::fromStdString(warning));
}

void MasterCommands::DeleteFirstLine() { context_.panel.masterList.DeleteString(0); }

void MasterCommands::ClockTick() {
  Panel& panel = context_.panel;
  const QDateTime now = context_.clock.Now();
  current_ = now.toSecsSinceEpoch();
  // English names whatever the operator's locale: "Wed Jan 02 02:03:55 1980".
  QString text = QLocale(QLocale::C).toString(now, "ddd MMM dd HH:mm:ss yyyy");
  if (target_ > current_) text += QString::asprintf("   ( %5lld )", static_cast<long long>(target_ - current_));
  panel.clock.SetText(text);

  const bool running = context_.engineRunning();
  // Moved on at every tick, enabled or not, so checking the box later does not run the timetable
  // lines passed over meanwhile.
  const QDateTime previous = std::exchange(lastTick_, now);
  if (panel.enable.Checked() && running) RunTimetable(previous, now);
  if (panel.enable.Checked()) {
    if (!running) {
      panel.enable.SetText("Enable");
      return;
    }
    if (panel.masterList.GetCount() == 0) {
      panel.enable.SetText("Disable");
      return;
    }
    const QString first = panel.masterList.GetText(0);
    if (!first.isEmpty()) {
      panel.enable.SetText("Disable");
      if (ProcessListBoxCommand(first.toLatin1())) DeleteFirstLine();
      return;
    }
  }
  if (!running) {
    panel.enable.SetText("Enable");
    return;
  }
  captionShown_ = !captionShown_;
  panel.enable.SetText(captionShown_ ? "Enable" : "");
}

void MasterCommands::OnAdd() {
  Panel& panel = context_.panel;
  const QString line = panel.commandCombo.Text().left(255);
  const int selected = panel.masterList.CurSel();
  if (selected >= 0) {
    panel.masterList.InsertString(selected, line);
  } else {
    panel.masterList.AddString(line);
  }
}

void MasterCommands::OnDelete() {
  const int selected = context_.panel.masterList.CurSel();
  if (selected >= 0) context_.panel.masterList.DeleteString(selected);
}

void MasterCommands::OnClear() { context_.panel.masterList.ResetContent(); }

void MasterCommands::OnReload() { ProcessListBoxCommand("$Reload"); }

void MasterCommands::OnMasterDoubleClick(int index) {
  const QString line = context_.panel.masterList.GetText(index);
  if (index >= 0 && index < context_.panel.masterList.GetCount()) context_.panel.commandCombo.SetText(line);
}

QStringList MasterCommands::LinesToSave() const {
  QStringList lines = context_.panel.masterList.Items();
  // Only an exact match is dropped: a first wait the operator has changed, to 10 seconds say, is
  // saved like any other line.
  if (!lines.isEmpty() && lines.front() == kWaitLine) lines.removeFirst();
  return lines;
}

bool MasterCommands::WriteMasterFile(const QStringList& lines, QString& why) {
  QSaveFile file(kMasterFile);
  if (!file.open(QIODevice::WriteOnly)) {
    why = file.errorString();
    return false;
  }
  for (const QString& line : lines) file.write(line.toLatin1() + '\n');
  // The writes are not checked one by one because QSaveFile remembers a failed write and commit()
  // then returns false. Until it succeeds, the old Master.lst stays as it was.
  if (!file.commit()) {
    why = file.errorString();
    return false;
  }
  return true;
}

}  // namespace tarnvik
