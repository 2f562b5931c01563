#pragma once

#include <string>
#include <vector>

#include "engine/engine_config.h"

namespace tarnvik {

// The tone of each channel as the engine puts it there: the base frequency plus the
// spacing added once per channel, in 32 bits.
std::vector<double> ChannelFrequencies(const EngineConfig& config);

// What Run makes of a frequency plan: a plan that cannot work is refused with one
// message naming the channel and its frequency; one that works badly only warns.
struct PlanCheck {
  std::string refusal;          // empty: the plan may run
  bool shiftAtFault = false;    // Shift 0: the Shift alone makes the plan fail
  // Freq and Shift together make it fail: channel 1 is fine, a later one beyond the top.
  bool spanAtFault = false;
  std::vector<int> named;  // the channels (0..15) the refusal names
  std::vector<std::string> warnings;
};

// A transmitter's SSB passband: channels outside it are warned about.
inline constexpr double kPassbandLowHz = 200.0;
inline constexpr double kPassbandHighHz = 3000.0;

PlanCheck CheckFrequencyPlan(const EngineConfig& config);

}  // namespace tarnvik
