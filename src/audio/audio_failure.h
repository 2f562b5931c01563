#pragma once

namespace tarnvik {

// Why an output could not open or play, named by what the operator reads: every
// failure has the one text of the message box and the log line.
enum class AudioFailure {
  kNone,
  kNoSuchDevice,        // a device number past the last output
  kCannotEnable,        // the WAV file could not be created
  kDeviceInUse,         // the card is taken, or the output already open
  kInvalidHandle,       // PortAudio lost the stream
  kNoDriver,            // PortAudio could not start, or no output was given
  kSystemMemory,        // PortAudio or the player thread ran out of memory
  // The card's texts of old that no output reports now: the table keeps them whole.
  kNotSupported,
  kBadErrorNumber,
  kInvalidFlag,         // PortAudio refused a stream flag
  kInvalidParameter,
  kHandleBusy,
  kOutOfMemory,         // the output's own buffers
  kNotOpen,             // a block written before the output opened, or after it failed
  kTimedOut,            // the card stopped taking blocks
  kNoOutputDevice,      // the system has no output device at all
  kUnknown,             // anything else PortAudio says, a format no output plays
};

// The text the operator sees; empty for kNone.
const char* AudioFailureText(AudioFailure failure) noexcept;

}  // namespace tarnvik
