/*
 * Reads, edits and writes the channels' own plan lines, and keeps a separate copy of the plan
 * while a run lasts. ParseChannelPlan turns text into lines and remembers which row each came
 * from; MergeChannelPlan parses the old text again and uses those row numbers to replace only what
 * changed. The model holds the lines, compares them through Same to decide whether anything is
 * unsaved or worth a changed signal, and lays them over a configuration in ApplyTo. Between
 * BeginRun and EndRun, changes go to the run's copy and SetLine refuses edits.
 */
#include "station/channel_plan_model.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

#include "signal/modes.h"
#include "station/file_lines.h"

namespace tarnvik {
namespace {

// Two channels without a line are equal, and numbers are compared exactly.
bool Same(const std::optional<ChannelPlan>& a, const std::optional<ChannelPlan>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->mode == b->mode && a->frequency == b->frequency && a->levelDb == b->levelDb && a->rsid == b->rsid);
}

// A field as a note quotes it: a line of any bytes must not flood the log.
QByteArray Quoted(const QByteArray& field) { return field.size() > 24 ? field.left(24) + "..." : field; }

bool ReadNumber(const QByteArray& field, double& value) {
  bool ok = false;
  value = field.toDouble(&ok);
  return ok && std::isfinite(value);
}

// Twelve significant digits without trailing zeros: 1250.0 is written as 1250.
QByteArray Number(double value) {
  return QByteArray::number(value + 0.0, 'g', 12);  // + 0.0: no "-0"
}

}  // namespace

double BoundLevel(double db) noexcept { return std::clamp(db, kMinLevelDb, 0.0); }

// A row that fails a test adds a problem and leaves its channel untouched, so one bad row never
// costs the others. For "3 BPSK63 1250", index 2 gets 1250 with the defaults of 0 dB and RSID off.
PlanFileText ParseChannelPlan(const QByteArray& text) {
  PlanFileText read;
  std::array<int, kChannelCount>& heldBy = read.rows;
  const QList<QByteArray> rows = WithoutByteOrderMark(text).split('\n');
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    QByteArray row = rows[i];
    if (const auto comment = row.indexOf("//"); comment >= 0) row.truncate(comment);
    // This also strips the carriage return of a CRLF file and turns tabs into single spaces, which
    // the split below relies on.
    row = row.simplified();
    if (row.isEmpty()) continue;
    const QList<QByteArray> fields = row.split(' ');
    auto skip = [&](const QByteArray& why) {
      read.problems << QString::fromLatin1("line " + QByteArray::number(number) + ": " + why + " - skipped");
    };
    if (fields.size() < 3 || fields.size() > 5) {
      skip("not N MODE FREQ LEVEL RSID");
      continue;
    }
    bool ok = false;
    const int channel = fields[0].toInt(&ok);
    if (!ok || channel < 1 || channel > kChannelCount) {
      skip("no channel " + Quoted(fields[0]) + " (1..16)");
      continue;
    }
    const ModeRow* mode = FindModeByOption(fields[1].toStdString());
    if (!mode) {
      skip("unknown mode " + Quoted(fields[1]) + " (" + QByteArray::fromStdString(ModeNames(", ", " or ")) + ")");
      continue;
    }
    double hz = 0.0;
    if (!ReadNumber(fields[2], hz)) {
      skip("frequency " + Quoted(fields[2]) + " is no number");
      continue;
    }
    double level = 0.0;
    if (fields.size() > 3 && !ReadNumber(fields[3], level)) {
      skip("level " + Quoted(fields[3]) + " is no number of dB");
      continue;
    }
    bool rsid = false;
    if (fields.size() > 4) {
      const QByteArray word = fields[4].toLower();
      if (word != "on" && word != "off") {
        skip("RSID " + Quoted(fields[4]) + " is neither on nor off");
        continue;
      }
      rsid = word == "on";
    }
    // Tested last, so that only a row valid in every field holds its channel; a faulty first row
    // leaves the channel free for a later one.
    if (heldBy[channel - 1] != 0) {
      skip("channel " + QByteArray::number(channel) + " again, line " + QByteArray::number(heldBy[channel - 1]) +
           " holds it");
      continue;
    }
    heldBy[channel - 1] = number;
    // A level out of range is bounded without a problem being noted: 6 becomes 0 and -45 becomes
    // -30.
    read.lines[channel - 1] = ChannelPlan{mode->code, hz, BoundLevel(level), rsid};
    ++read.count;
  }
  return read;
}

namespace {

// The channel comes in counted from 0 and is written counted from 1. A mode code without a row is
// written as BPSK31.
QByteArray FormatLine(int channel, const ChannelPlan& line) {
  const ModeRow* mode = FindMode(line.mode);
  return QByteArray::number(channel + 1) + ' ' + (mode ? mode->name : "BPSK31") + ' ' + Number(line.frequency) + ' ' +
         Number(line.levelDb) + ' ' + (line.rsid ? "on" : "off");
}

}  // namespace

QByteArray FormatChannelPlan(const PlanLines& lines) {
  QByteArray text =
      "// Tarnvik channel plan, one line per channel: N MODE FREQ LEVEL RSID, e.g. 3 BPSK63 1250 -3 on\n"
      "// A channel without a line sends in the operator's mode at Freq + (N - 1) x Shift, 0 dB, RSID off.\n";
  for (int c = 0; c < kChannelCount; ++c) {
    if (lines[c]) text += FormatLine(c, *lines[c]) + '\n';
  }
  return text;
}

QByteArray MergeChannelPlan(const QByteArray& text, const PlanLines& lines) {
  if (text.trimmed().isEmpty()) return FormatChannelPlan(lines);
  // The parser splits at the same newlines, so its row numbers fit the rows split here.
  const PlanFileText read = ParseChannelPlan(text);
  QList<QByteArray> rows = text.split('\n');
  // "a\nb\n" splits into three pieces; keeping the empty one would add a blank line at each save,
  // as the return puts the last newline back.
  if (text.endsWith('\n')) rows.removeLast();  // the split's empty piece after the last newline
  const bool crlf = text.contains("\r\n");
  QList<QByteArray> merged;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    // Row numbers start at 1, so the 0 of a channel without a row never matches. Rows not found
    // here are comments, blanks or skipped lines.
    const auto held = std::find(read.rows.begin(), read.rows.end(), number);
    if (held == read.rows.end()) {
      merged << rows[i];
      continue;
    }
    const int c = static_cast<int>(held - read.rows.begin());
    if (!lines[c]) continue;  // removed: the channel follows the rule
    // Keeping the row itself preserves the operator's spacing and spelling, such as 1250.0.
    if (Same(lines[c], read.lines[c])) {
      merged << rows[i];
      continue;
    }
    QByteArray row = FormatLine(c, *lines[c]);
    // The comment runs to the row's end and brings its own carriage return along; without one, the
    // return has to be added back.
    if (const auto comment = rows[i].indexOf("//"); comment >= 0) row += ' ' + rows[i].mid(comment);
    else if (rows[i].endsWith('\r')) row += '\r';
    merged << row;
  }
  for (int c = 0; c < kChannelCount; ++c) {
    // A channel whose only rows were skipped has row 0 as well: its new line goes to the end while
    // the skipped rows stay.
    if (lines[c] && read.rows[c] == 0) merged << FormatLine(c, *lines[c]) + (crlf ? "\r" : "");
  }
  return merged.join('\n') + '\n';
}

void ChannelPlanModel::SetRule(std::uint32_t base, std::int32_t spacing, int mode) {
  if (rule_.baseFrequency == base && rule_.channelSpacing == spacing && rule_.homeMode == mode) return;
  rule_.baseFrequency = base;
  rule_.channelSpacing = spacing;
  rule_.homeMode = mode;
  emit changed();
}

int ChannelPlanModel::LineCount() const {
  return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [](const auto& l) { return l.has_value(); }));
}

bool ChannelPlanModel::SetLine(int channel, std::optional<ChannelPlan> line) {
  if (running_ || channel < 0 || channel >= kChannelCount) return false;
  // Bounded before the comparison, so setting 5 dB on a line at 0 dB counts as no change. That
  // still returns true, as false means refused.
  if (line) line->levelDb = BoundLevel(line->levelDb);
  if (Same(lines_[channel], line)) return true;
  lines_[channel] = line;
  unsaved_ = true;
  emit changed();
  return true;
}

// A missing or unreadable file parses as empty text and so clears every line.
QStringList ChannelPlanModel::ReadFile(const QString& path) {
  QStringList problems;
  QByteArray text;
  QFile file(path);
  if (file.exists()) {
    if (file.open(QIODevice::ReadOnly)) {
      text = file.readAll();
    } else {
      problems << "cannot be read: " + file.errorString();
    }
  }
  const PlanFileText read = ParseChannelPlan(text);
  problems += read.problems;
  // Starts from the unsaved flag because clearing it changes what Unsaved reports, even if the
  // lines turn out equal.
  bool differs = unsaved_;
  for (int c = 0; c < kChannelCount; ++c) differs = differs || !Same(lines_[c], read.lines[c]);
  lines_ = read.lines;
  unsaved_ = false;
  if (differs) emit changed();
  // Read at every Run: the same faults again would fill the log.
  if (problems == reported_) return {};
  // A read without problems empties this too, so a fault that returns later is told again.
  reported_ = problems;
  return problems;
}

bool ChannelPlanModel::WriteFile(const QString& path, QString& why) {
  // The operator's comments and the lines the plan skipped are theirs to keep.
  QByteArray existing;
  if (QFile old(path); old.open(QIODevice::ReadOnly)) existing = old.readAll();
  // QSaveFile replaces the target only at commit, so a failed write leaves the old file in place
  // and the edits stay unsaved.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(MergeChannelPlan(existing, lines_)) < 0 || !file.commit()) {
    why = file.errorString();
    return false;
  }
  // What the file says now is known to be right: its faults may be told again.
  reported_.clear();
  if (unsaved_) {
    unsaved_ = false;
    emit changed();
  }
  return true;
}

// Channels without a line keep what the configuration already holds, so the rule's channels have
// to be filled in first.
void ChannelPlanModel::ApplyTo(EngineConfig& config) const {
  for (int c = 0; c < kChannelCount; ++c) {
    if (!lines_[c]) continue;
    config.channels[c] = *lines_[c];
    config.channels[c].levelDb = BoundLevel(config.channels[c].levelDb);
  }
}

void ChannelPlanModel::BeginRun(const EngineConfig& config) {
  run_ = config;
  running_ = true;
  emit changed();
}

// The run's plan is kept after the end; only the flag makes Shown go back to the lines.
void ChannelPlanModel::EndRun() {
  if (!running_) return;
  running_ = false;
  emit changed();
}

// Checks the whole plan with and without the change and drops warnings whose text appears in both:
// A and B before, A and C after leaves C. A refusal is passed on unfiltered. The channel must be
// in range, as it indexes the run's plan directly.
PlanCheck ChannelPlanModel::CheckRunChange(int channel, const ChannelPlan& line) const {
  const PlanCheck before = CheckFrequencyPlan(run_);
  EngineConfig changed = run_;
  changed.channels[channel] = line;
  PlanCheck after = CheckFrequencyPlan(changed);
  // The operator heard of the others at Run.
  std::erase_if(after.warnings, [&](const std::string& w) {
    return std::find(before.warnings.begin(), before.warnings.end(), w) != before.warnings.end();
  });
  return after;
}

// Changes only the run's copy, so the channel's own line and the file stay as they were. The plan
// is not checked here; CheckRunChange does that beforehand.
void ChannelPlanModel::ChangeRunLine(int channel, const ChannelPlan& line) {
  if (!running_ || channel < 0 || channel >= kChannelCount) return;
  run_.channels[channel] = line;
  emit changed();
}

}  // namespace tarnvik
