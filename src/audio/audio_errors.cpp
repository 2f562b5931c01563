#include <cstdint>

#include "audio/sound.h"

namespace tarnvik {

const char* AudioErrorText(int code) noexcept {
  switch (code) {
    case 0: return "";
    case 2: return "Device ID out of range";
    case 3: return "Driver failed enable";
    case 4: return "Device already allocated";
    case 5: return "Device handle is invalid";
    case 6: return "No device driver present";
    case 7: return "mmsystem memory allocation error";
    case 8: return "Function isn't supported";
    case 9: return "Error value out of range";
    case 10: return "Invalid flag passed";
    case 11: return "Invalid parameter passed";
    case 12: return "Handle being used";
    case 100: return "Memory Allocation error";
    case 114: return "Tried to write and soundcard is not open";
    case 116: return "Timed out waiting for output buffers";
    case 118: return "No sound output device found";
    default:
      return "??? Unknown Sound Card Error Code\n Maybe input being used\n a different sample rate";
  }
}

std::int16_t ToPcm16(double value) noexcept {
  // Saturate: sixteen carriers in phase pass full scale, and a wrapped sample splatters
  // across the band. NaN cannot come out of the chain; it maps to 0 all the same.
  if (!(value == value)) return 0;
  if (value >= 32767.0) return 32767;
  if (value <= -32768.0) return -32768;
  return static_cast<std::int16_t>(value);
}

}  // namespace tarnvik
