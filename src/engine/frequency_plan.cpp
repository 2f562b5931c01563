/*
 * Checks a channel plan against the sample rate, against itself and against a transmitter's
 * passband. Refusals come first and each returns at once, so a refused plan carries no warnings
 * and names only the first fault found. A plan that survives then collects warnings about overlap
 * and about the passband. Whether all channels still match their default plan decides how a fault
 * is attributed and how overlap is measured.
 */
#include "engine/frequency_plan.h"

#include <algorithm>
#include <cmath>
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
  for (const ChannelPlan& plan : config.channels) frequencies.push_back(plan.frequency);
  return frequencies;
}

PlanCheck CheckFrequencyPlan(const EngineConfig& config) {
  PlanCheck check;
  // A mode missing from the table counts as 60 Hz wide, so its channel still goes through each
  // check.
  auto bandwidth = [&](int j) {
    const ModeRow* mode = FindMode(config.channels[j].mode);
    return mode ? mode->bandwidthHz : 60.0;
  };
  auto name = [&](int j) {
    const ModeRow* mode = FindMode(config.channels[j].mode);
    return std::string(mode ? mode->name : "PSK");
  };
  const std::vector<double> f = ChannelFrequencies(config);
  bool uniform = true;  // every channel by the present rule: one Freq, one Shift
  for (int j = 0; j < kChannelCount; ++j) {
    const ChannelPlan d = DefaultChannelPlan(config, j);
    // Exact comparison of tone and mode: one channel that differs makes the whole plan
    // non-uniform.
    uniform = uniform && f[j] == d.frequency && config.channels[j].mode == d.mode;
  }
  // Tested before the pair search below, which would blame channels 1 and 2 instead of the Shift.
  if (uniform && config.channelSpacing == 0) {
    check.refusal = "Shift 0 puts all sixteen channels on one tone";
    check.shiftAtFault = true;
    return check;
  }
  for (int j = 0; j < kChannelCount; ++j) {
    // Above this a channel folds back below half the sample rate: it lands on another
    // frequency, and on its neighbours.
    const double top = config.sampleRate / 2.0 - bandwidth(j) / 2.0;
    // Half the signal's width must fit below the limit too: at 8000 samples per second a 60 Hz
    // signal gives a top of 3970 Hz, and 3970 itself is refused.
    if (f[j] <= 0.0 || f[j] >= top) {
      check.refusal = "channel " + std::to_string(j + 1) + " at " + Hz(f[j]) +
                      " Hz: channels must lie above 0 Hz and below " + Hz(top) + " Hz at " +
                      std::to_string(config.sampleRate) + " samples per second";
      // Also set when a later channel of a descending plan falls to 0 Hz or below.
      check.spanAtFault = uniform && j > 0 && f[0] > 0.0 && f[0] < top;
      check.named = {j};
      return check;
    }
  }
  for (int a = 0; a < kChannelCount; ++a) {
    // Only identical tones are refused; tones that are merely close are left to the overlap
    // warnings.
    for (int b = a + 1; b < kChannelCount; ++b) {
      if (f[a] == f[b]) {
        check.refusal = "channels " + std::to_string(a + 1) + " and " + std::to_string(b + 1) + " both at " +
                        Hz(f[a]) + " Hz: two signals on one tone";
        check.named = {a, b};
        return check;
      }
    }
  }

  if (uniform) {
    // The first gap stands for them all, which gives one warning instead of one per pair.
    const double spacing = std::abs(f[1] - f[0]);
    if (spacing < bandwidth(0)) {
      check.warnings.push_back("Warning: channels are " + Hz(spacing) + " Hz apart, closer than the " +
                               Hz(bandwidth(0)) + " Hz a " + name(0) + " signal takes: neighbours overlap");
    }
  } else {
    // Neighbours on the air, whatever their numbers: sorted by frequency.
    std::vector<int> order(kChannelCount);
    for (int j = 0; j < kChannelCount; ++j) order[j] = j;
    std::sort(order.begin(), order.end(), [&](int x, int y) { return f[x] < f[y]; });
    for (int i = 0; i + 1 < kChannelCount; ++i) {
      // Named in the order of their numbers, the signals as well as the channels.
      const int a = std::min(order[i], order[i + 1]), b = std::max(order[i], order[i + 1]);
      const double apart = std::abs(f[b] - f[a]);
      // Half of each signal lies in the gap: widths of 60 and 100 Hz need 80 Hz, and exactly 80
      // passes.
      const double needed = (bandwidth(a) + bandwidth(b)) / 2.0;
      if (apart >= needed) continue;
      check.warnings.push_back("Warning: channels " + std::to_string(a + 1) + " and " + std::to_string(b + 1) + " are " +
                               Hz(apart) + " Hz apart, closer than the " + Hz(needed) + " Hz their " + name(a) +
                               (name(a) == name(b) ? "" : " and " + name(b)) + " signals take: they overlap");
    }
  }
  int first = -1;
  // The extra pass at kChannelCount counts as inside, which closes a run that reaches the last
  // channel; the test on j comes first so that f is not read past its end.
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
