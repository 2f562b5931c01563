#pragma once

#include "programming/programming_context.h"
#include "programming/transmit_file.h"

namespace tarnvik {

// Each channel's schedule.lst in its schedule combo, worked through by the schedule
// timer, and switching single channels on and off.
class ChannelSchedules {
 public:
  static constexpr int kScheduleTimer = 1;
  static constexpr const char* kNotRunningText = "HINT: Thread not ready-Press \"Run\" first.";

  ChannelSchedules(ProgrammingContext& context, TransmitFile& transmit)
      : context_(context), transmit_(transmit) {}

  // True when schedule.lst is missing (the combo stays empty).
  bool LoadSchedule(int channel);
  void ClearSchedule(int channel);
  void NextEntry(int channel);
  // Timer 1, while the Enable box is checked and the engine runs.
  void ScheduleTick();
  void StartChannel(int channel);
  // The click has already toggled the box.
  void TxOnClicked(int channel);

 private:
  ProgrammingContext& context_;
  TransmitFile& transmit_;
};

}  // namespace tarnvik
