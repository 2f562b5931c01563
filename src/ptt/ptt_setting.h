#pragma once

#include <string>
#include <string_view>

namespace tarnvik {

// How the transmitter is keyed, as written in the settings: "none", "vox",
// "hamlib:MODEL:PORT[:BAUD]", "rts:PORT" or "dtr:PORT".
struct PttSetting {
  enum class Method { kNone, kVox, kHamlib, kRts, kDtr };
  Method method = Method::kNone;
  int rigModel = 0;  // Hamlib
  std::string port;  // Hamlib (may be empty for rigs that need none, e.g. model 1 dummy), RTS, DTR
  int baud = 0;      // Hamlib; 0 = the rig's default

  bool operator==(const PttSetting&) const = default;
};

// Method names are case-insensitive. On failure `setting` is left untouched and error names
// what is wrong.
bool ParsePttSetting(std::string_view text, PttSetting& setting, std::string& error);
// The canonical text ParsePttSetting reads back to the same setting.
std::string FormatPttSetting(const PttSetting& setting);

}  // namespace tarnvik
