#pragma once

#include "channel_values.h"

// The control codes of a channel queue and the modulator's symbols. Only the channel
// layer (channel/) and signal/ speak in them; everything else asks the channel layer.

namespace tarnvik {

// Control codes (negative queue entries).
inline constexpr int CODE_CARRIER_OFF = -1;
inline constexpr int CODE_CARRIER_ON = -2;
inline constexpr int CODE_IDLE = -3;
inline constexpr int CODE_BPSK = -4;
inline constexpr int CODE_QPSK = -5;
inline constexpr int CODE_CW = -7;
inline constexpr int CODE_OFF = -8;
inline constexpr int CODE_ON = -9;
inline constexpr int CODE_FILE = -10;
inline constexpr int CODE_ID = -11;
inline constexpr int CODE_NOP = -13;
inline constexpr int CODE_UNLOCK = -15;
inline constexpr int CODE_BPSK63 = -16;
inline constexpr int CODE_QPSK63 = -17;
inline constexpr int CODE_BPSK125 = -18;
inline constexpr int CODE_QPSK125 = -19;
// The channel's mode's RSID here, when the station's turn for it comes.
inline constexpr int CODE_RSID = -20;

// Modulator symbols, one per symbol slot.
inline constexpr int SYMBOL_KEEP = 0;
inline constexpr int SYMBOL_ADVANCE = 1;
inline constexpr int SYMBOL_REVERSE = 2;
inline constexpr int SYMBOL_RETARD = 3;
inline constexpr int SYMBOL_CARRIER_OFF = 4;
inline constexpr int SYMBOL_CARRIER_ON = 5;

}  // namespace tarnvik
