/*
 * Gives each audio failure its fixed text for the operator. The texts are string literals, so the
 * pointer returned stays valid for the whole program and the caller never frees it.
 */
#include "audio/audio_failure.h"

namespace tarnvik {

const char* AudioFailureText(AudioFailure failure) noexcept {
  // There is no default label, so a compiler that warns about unhandled enumerators can point out
  // a new failure without a text here.
  switch (failure) {
    case AudioFailure::kNone: return "";
    case AudioFailure::kNoSuchDevice: return "Device ID out of range";
    case AudioFailure::kCannotEnable: return "Driver failed enable";
    case AudioFailure::kDeviceInUse: return "Device already allocated";
    case AudioFailure::kInvalidHandle: return "Device handle is invalid";
    case AudioFailure::kNoDriver: return "No device driver present";
    case AudioFailure::kSystemMemory: return "mmsystem memory allocation error";
    case AudioFailure::kNotSupported: return "Function isn't supported";
    case AudioFailure::kBadErrorNumber: return "Error value out of range";
    case AudioFailure::kInvalidFlag: return "Invalid flag passed";
    case AudioFailure::kInvalidParameter: return "Invalid parameter passed";
    case AudioFailure::kHandleBusy: return "Handle being used";
    case AudioFailure::kOutOfMemory: return "Memory Allocation error";
    case AudioFailure::kNotOpen: return "Tried to write and soundcard is not open";
    case AudioFailure::kTimedOut: return "Timed out waiting for output buffers";
    // The one failure with an obvious way out: the operator is told it.
    case AudioFailure::kNoOutputDevice:
      return "No sound output device found - start PulseAudio or PipeWire, or let this user open an ALSA card (the "
             "audio group); headless, --wav FILE plays into a file instead";
    // Leaves the switch for the general text below, which also answers a value outside the
    // enumeration, so the function never returns null.
    case AudioFailure::kUnknown: break;
  }
  return "??? Unknown Sound Card Error Code\n Maybe input being used\n a different sample rate";
}

}  // namespace tarnvik
