#pragma once

#include <array>
#include <cstdint>

#include "signal/channel_values.h"

namespace tarnvik {

// What went on the air and what went wrong since the program started, counted where it
// happens on the window thread (the engine's part as its events are drained). They only
// grow: the metrics read them as counters. Window thread.
struct ChannelCounts {
  std::uint64_t charactersSent = 0;  // every character the engine took for the air
  std::uint64_t filesSent = 0;       // files taken for the air, header and all
  std::uint64_t rsidBursts = 0;      // RSID bursts that went out
};

struct StationCounts {
  std::array<ChannelCounts, kChannelCount> channels{};
  std::uint64_t underflows = 0;  // the card ran dry: one "Output buffers Underflowed" each
  // The card's losses and returns are the model's StationCounters.
};

}  // namespace tarnvik
