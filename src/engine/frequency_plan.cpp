#include "engine/frequency_plan.h"

#include <cstdint>
#include <cstdio>

#include "signal/channel_values.h"
#include "signal/modes.h"

namespace tarnvik {
namespace {

std::string Hz(double hz) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", hz);
  return text;
}

// "3", "3 and 4", "3 to 16".
std::string Channels(int first, int last) {
  if (first == last) return std::to_string(first + 1);
  return std::to_string(first + 1) + (last == first + 1 ? " and " : " to ") + std::to_string(last + 1);
}

}  // namespace

std::vector<double> ChannelFrequencies(const EngineConfig& config) {
  std::vector<double> frequencies;
  std::uint32_t offset = 0;
  for (int j = 0; j < kChannelCount; ++j) {
    frequencies.push_back(static_cast<double>(config.baseFrequency) + static_cast<std::int32_t>(offset));
    offset += static_cast<std::uint32_t>(config.channelSpacing);
  }
  return frequencies;
}

PlanCheck CheckFrequencyPlan(const EngineConfig& config) {
  PlanCheck check;
  const ModeRow* mode = FindMode(config.homeMode);
  const double bandwidth = mode ? mode->bandwidthHz : 60.0;
  const char* name = mode ? mode->name : "PSK";
  if (config.channelSpacing == 0) {
    check.refusal = "Shift 0 puts all sixteen channels on one tone";
    check.shiftAtFault = true;
    return check;
  }
  const std::vector<double> f = ChannelFrequencies(config);
  // Above this a channel folds back below half the sample rate: it lands on another
  // frequency, and on its neighbours.
  const double top = config.sampleRate / 2.0 - bandwidth / 2.0;
  for (int j = 0; j < kChannelCount; ++j) {
    if (f[j] <= 0.0 || f[j] >= top) {
      check.refusal = "channel " + std::to_string(j + 1) + " at " + Hz(f[j]) +
                      " Hz: channels must lie above 0 Hz and below " + Hz(top) + " Hz at " +
                      std::to_string(config.sampleRate) + " samples per second";
      check.shiftAtFault = j > 0 && f[0] > 0.0 && f[0] < top;
      return check;
    }
  }

  const double spacing = f[1] - f[0];
  if (spacing < bandwidth && spacing > -bandwidth) {
    check.warnings.push_back("Warning: channels are " + Hz(spacing < 0 ? -spacing : spacing) +
                             " Hz apart, closer than the " + Hz(bandwidth) + " Hz a " + name +
                             " signal takes: neighbours overlap");
  }
  int first = -1;
  for (int j = 0; j <= kChannelCount; ++j) {
    const bool outside = j < kChannelCount && (f[j] < kPassbandLowHz || f[j] > kPassbandHighHz);
    if (outside && first < 0) first = j;
    if (!outside && first >= 0) {
      check.warnings.push_back("Warning: channel" + std::string(j - 1 > first ? "s " : " ") + Channels(first, j - 1) +
                               " (" + Hz(f[first]) + (j - 1 > first ? " to " + Hz(f[j - 1]) : std::string()) +
                               " Hz) outside " + Hz(kPassbandLowHz) + ".." + Hz(kPassbandHighHz) +
                               " Hz, a transmitter's SSB passband");
      first = -1;
    }
  }
  return check;
}

}  // namespace tarnvik
