/*
 * Defines the shared channel values: statuses start at STATUS_OFF, locks at 0, which is neither
 * LOCK_BUSY nor LOCK_FREE.
 */
#include "channel_state.h"

namespace tarnvik {

std::atomic<int> ChannelStatus[kChannelCount] = {
    STATUS_OFF, STATUS_OFF, STATUS_OFF, STATUS_OFF, STATUS_OFF, STATUS_OFF, STATUS_OFF, STATUS_OFF,
    STATUS_OFF, STATUS_OFF, STATUS_OFF, STATUS_OFF, STATUS_OFF, STATUS_OFF, STATUS_OFF, STATUS_OFF};

std::atomic<int> GLB_locked[kChannelCount] = {};

}  // namespace tarnvik
