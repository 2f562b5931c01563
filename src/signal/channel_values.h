#pragma once

// What the rest of the station reads of a channel: its modes, status and lock values.
// They share one space of small negative numbers with the control codes (codes.h), and
// they appear in status handling across the station, so they never change.

namespace tarnvik {

inline constexpr int kChannelCount = 16;

// Channel modes.
inline constexpr int MODE_BPSK = -4;
inline constexpr int MODE_QPSK = -5;
inline constexpr int MODE_CW = -7;
inline constexpr int MODE_SILENT = -13;
inline constexpr int MODE_BPSK63 = -16;
inline constexpr int MODE_QPSK63 = -17;
inline constexpr int MODE_BPSK125 = -18;
inline constexpr int MODE_QPSK125 = -19;

// ChannelStatus values; each selects a status icon.
inline constexpr int STATUS_OFF = -8;
inline constexpr int STATUS_ON = -9;
inline constexpr int STATUS_FILE = -10;
inline constexpr int STATUS_ID = -11;

// A channel's lock values (0 at engine start).
inline constexpr int LOCK_BUSY = -14;
inline constexpr int LOCK_FREE = -15;

// A queue entry 0..255 is a character; a negative one a control code.
inline constexpr bool IsCharacter(int entry) { return entry >= 0 && entry <= 255; }

}  // namespace tarnvik
