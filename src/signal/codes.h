#pragma once

// Queue entries, channel modes, status and lock values share one space of small
// negative numbers; 0..255 is a character. The numbers appear in queued data and
// status handling across the station, so they never change.

namespace tarnvik {

inline constexpr int kChannelCount = 16;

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

// Channel modes.
inline constexpr int MODE_BPSK = -4;
inline constexpr int MODE_QPSK = -5;
inline constexpr int MODE_CW = -7;
inline constexpr int MODE_SILENT = -13;

// ChannelStatus values; each selects a status icon.
inline constexpr int STATUS_OFF = -8;
inline constexpr int STATUS_ON = -9;
inline constexpr int STATUS_FILE = -10;
inline constexpr int STATUS_ID = -11;

// GLB_locked values (0 at engine start).
inline constexpr int LOCK_BUSY = -14;
inline constexpr int LOCK_FREE = -15;

// Modulator symbols, one per 32 ms slot.
inline constexpr int SYMBOL_KEEP = 0;
inline constexpr int SYMBOL_ADVANCE = 1;
inline constexpr int SYMBOL_REVERSE = 2;
inline constexpr int SYMBOL_RETARD = 3;
inline constexpr int SYMBOL_CARRIER_OFF = 4;
inline constexpr int SYMBOL_CARRIER_ON = 5;

inline constexpr bool IsCharacter(int entry) { return entry >= 0 && entry <= 255; }

}  // namespace tarnvik
