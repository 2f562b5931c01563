#pragma once

#include <QObject>

#include "programming/channel_schedules.h"
#include "programming/master_commands.h"
#include "programming/programming_context.h"
#include "programming/text_macros.h"
#include "programming/transmit_file.h"

namespace tarnvik {

class RemoteUsers;
class Station;

// What changes the station over time, on its clock: the schedules every 1.5 s and the
// master script and the timetable every second, while the script is enabled and the
// station runs. Window thread.
class StationProgramming : public QObject {
  Q_OBJECT
 public:
  static constexpr int kClockTimer = MasterCommands::kClockTimer;
  static constexpr int kScheduleTimer = ChannelSchedules::kScheduleTimer;

  StationProgramming(Station& station, TextMacros& macros, RemoteUsers& remote, QObject* parent = nullptr);

  // At start-up, once the station's folders are there: the timers armed, the master
  // script and the timetable read.
  void Initialise();

  ChannelSchedules& Schedules() { return schedules_; }
  MasterCommands& Master() { return master_; }
  TransmitFile& Transmit() { return transmit_; }
  ProgrammingContext& Context() { return context_; }

 private:
  void OnTimer(int id);

  Station& station_;
  ProgrammingContext context_;
  TransmitFile transmit_;
  ChannelSchedules schedules_;
  MasterCommands master_;
};

}  // namespace tarnvik
