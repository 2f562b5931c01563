#pragma once

#include "programming/programming_context.h"
#include "programming/transmit_file.h"

namespace tarnvik {

// Each channel's schedule.lst as its program, worked through by the schedule timer, and
// switching single channels on and off.
class ChannelSchedules {
 public:
  static constexpr int kScheduleTimer = 1;
  static constexpr const char* kNotRunningText = "HINT: Thread not ready-Press \"Run\" first.";

  ChannelSchedules(ProgrammingContext& context, TransmitFile& transmit)
      : context_(context), transmit_(transmit) {}

  // True when schedule.lst is missing (the program stays empty).
  bool LoadSchedule(int channel);
  void ClearSchedule(int channel);
  void NextEntry(int channel);
  // Timer 1, while the master script is enabled and the engine runs.
  void ScheduleTick();
  void StartChannel(int channel);
  // The operator switched the channel on or off by hand (its TX ON box, the web console).
  void SwitchByHand(int channel, bool on);

 private:
  ProgrammingContext& context_;
  TransmitFile& transmit_;
};

}  // namespace tarnvik
