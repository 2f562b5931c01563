#pragma once

#include <atomic>

#include "channel_values.h"

namespace tarnvik {

// Per-channel values shared between the window thread and the engine thread.
// Each transition has one writer, so plain atomics are enough.
extern std::atomic<int> ChannelStatus[kChannelCount];
extern std::atomic<int> GLB_locked[kChannelCount];

}  // namespace tarnvik
