#pragma once

#include <memory>
#include <string>

#include "ptt/ptt_setting.h"

namespace tarnvik {

// Keys the transmitter. Not thread-safe: the caller serialises calls (the engine thread
// keys at Run and unkeys after the audio has played out; the window thread only once the
// engine has ended).
class PttLine {
 public:
  virtual ~PttLine() = default;
  // on: opens the device if needed and keys; off: unkeys and releases the device. False
  // with a one-line reason in error.
  virtual bool Key(bool on, std::string& error) = 0;
  virtual bool Keyed() const = 0;  // what we last set successfully
  // For log lines: "Hamlib rig 1", "RTS on /dev/ttyS0", "DTR on /dev/ttyUSB0", "VOX", "none".
  virtual std::string Describe() const = 0;
};

// none and vox: a line that does nothing and always succeeds (Keyed() follows the calls).
std::unique_ptr<PttLine> MakePttLine(const PttSetting& setting);

}  // namespace tarnvik
