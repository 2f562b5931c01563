#pragma once

#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "programming/channel_schedules.h"
#include "programming/programming_context.h"
#include "station/timetable.h"

namespace tarnvik {

class MasterScript;

// The master command controller: runs the master script one line a second while it is
// enabled and the engine runs, and the timetable's lines at their moments; its
// interpreter also runs the "$" entries of the channel schedules.
class MasterCommands : public CommandInterpreter {
 public:
  static constexpr int kClockTimer = 0;
  static constexpr const char* kTimetableFile = "Timetable.lst";
  // A moment missed by more than this (the machine slept, the clock was set) is not made up.
  static constexpr int kTimetableCatchUpSeconds = 60;

  // Where a command comes from: the script's line at its cursor, the timetable, a
  // schedule's "$" entry, or the operator (the Reload button).
  enum class Source { kScript, kTimetable, kSchedule, kOperator };
  // What became of the line: done with (the cursor moves on), kept (it runs again next
  // second), or the script was replaced under it.
  enum class Outcome { kDone, kKept, kRestarted };

  MasterCommands(ProgrammingContext& context, ChannelSchedules& schedules);

  Outcome Execute(const QByteArray& line, Source source);
  bool RunEntryCommand(const QByteArray& line) override {
    return Execute(line, Source::kSchedule) != Outcome::kKept;
  }
  // Timer 0: the clock, the timetable and one line of the script.
  void ClockTick();

  // Master.lst and Timetable.lst read afresh; the script runs from the wait for load.
  void Reload() { Execute("$Reload", Source::kOperator); }
  // Start-up's load: the same, but a station without Master.lst simply has an empty
  // script, and the log says so in plain words instead of an error.
  void LoadAtStartUp();

  // The lines of Timetable.lst as $Reload read them.
  const std::vector<TimetableLine>& Timetable() const { return timetable_; }

  std::int64_t CurrentTime() const { return current_; }
  std::int64_t TargetTime() const { return target_; }

 private:
  MasterScript& Script();
  void Reload(const QByteArray& prepared, Source source);
  void LoadTimetable();
  // Each line whose moment came since the last tick runs before the script's line.
  void RunTimetable(const QDateTime& previous, const QDateTime& now);
  // One line of the script, or a second of its hold.
  void RunScriptStep();
  // $MODE=N MODE [FREQ]: the channel's line of the run's plan.
  void ChangeMode(const QByteArray& prepared);
  // A channel number a command may act on: 1 to 16.
  static bool IsChannel(long n) { return n >= 1 && n <= kChannelCount; }

  ProgrammingContext& context_;
  ChannelSchedules& schedules_;
  std::int64_t current_ = 0;  // seconds since 1970 at the last clock tick
  std::int64_t target_ = 0;   // of the last $TIME line or hold
  std::vector<TimetableLine> timetable_;
  QDateTime lastTick_;
};

// The line as the interpreter reads it: at most 254 characters, cut at "//", upper
// case, without blanks and TABs, commas turned into blanks.
QByteArray PrepareLine(const QByteArray& line);
// "%d/%d/%d %d:%d:%d" as month, day, year, hour, minute, second of local time, carried
// over as the calendar conversion does; seconds since 1970. 0 for an empty text or
// one without all six numbers.
std::int64_t ParseDateTime(const QByteArray& text);

}  // namespace tarnvik
