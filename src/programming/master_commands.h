#pragma once

#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "programming/channel_schedules.h"
#include "programming/programming_context.h"
#include "programming/timetable.h"

namespace tarnvik {

// The master command controller: the script in the master list, one line a second
// while the Enable box is checked and the engine runs, and the interpreter that also
// runs the "$" entries of the channel schedules.
class MasterCommands : public CommandInterpreter {
 public:
  static constexpr int kClockTimer = 0;
  static constexpr const char* kMasterFile = "Master.lst";
  static constexpr const char* kWaitLine = "$Wait=5 // Wait for Load";
  static constexpr const char* kTimetableFile = "Timetable.lst";
  // A moment missed by more than this (the machine slept, the clock was set) is not made up.
  static constexpr int kTimetableCatchUpSeconds = 60;

  MasterCommands(ProgrammingContext& context, ChannelSchedules& schedules);

  bool ProcessListBoxCommand(const QByteArray& line) override;
  // Timer 0: the clock field, the countdown, the Enable caption and one master line.
  void ClockTick();

  // The buttons beside the master list.
  void OnAdd();
  void OnDelete();
  void OnClear();
  void OnReload();
  void OnMasterDoubleClick(int index);
  // The master list as Save writes it: the lines as they stand, without the wait that
  // Reload puts first and would put there again.
  QStringList LinesToSave() const;
  // Replaces Master.lst with lines, whole or not at all. False with why.
  static bool WriteMasterFile(const QStringList& lines, QString& why);

  // The lines of Timetable.lst as $Reload read them.
  const std::vector<TimetableLine>& Timetable() const { return timetable_; }

  std::int64_t CurrentTime() const { return current_; }
  std::int64_t TargetTime() const { return target_; }

 private:
  void Reload(const QByteArray& prepared);
  void LoadTimetable();
  // Each line whose moment came since the last tick runs as if it stood at the top of
  // the master list.
  void RunTimetable(const QDateTime& previous, const QDateTime& now);
  // $MODE=N MODE [FREQ]: the channel's line of the run's plan.
  void ChangeMode(const QByteArray& prepared);
  void DeleteFirstLine();
  // A channel number a command may act on: 1 to 16.
  static bool IsChannel(long n) { return n >= 1 && n <= kChannelCount; }

  ProgrammingContext& context_;
  ChannelSchedules& schedules_;
  std::int64_t current_ = 0;  // seconds since 1970 at the last clock tick
  std::int64_t target_ = 0;   // of the last $TIME line
  bool captionShown_ = true;  // the blinking Enable caption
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
// "%02d/%02d/%4d,%02d:%02d:%02d " of the local time of a moment.
QByteArray FormatDateTime(std::int64_t seconds);

}  // namespace tarnvik
