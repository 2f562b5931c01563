#pragma once

#include <QByteArray>

namespace tarnvik {

class Panel;
class OperatorLog;
class StationClock;

// The master command controller. Today it reloads the master list from Master.lst and
// keeps the clock field; the commands themselves come with the channel programming.
class MasterCommands {
 public:
  static constexpr const char* kMasterFile = "Master.lst";
  static constexpr const char* kWaitLine = "$Wait=5 // Wait for Load";

  MasterCommands(Panel& panel, OperatorLog& log, const StationClock& clock);

  // Interprets one line; true when it is done with (consumed).
  bool ProcessListBoxCommand(const QByteArray& line);
  // Timer 0: the clock field.
  void ClockTick();

 private:
  void Reload(const QByteArray& prepared);

  Panel& panel_;
  OperatorLog& log_;
  const StationClock& clock_;
};

// The line as the interpreter reads it: at most 254 characters, cut at "//", upper
// case, without blanks and TABs, commas turned into blanks.
QByteArray PrepareLine(const QByteArray& line);

}  // namespace tarnvik
