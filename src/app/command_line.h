#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "station/settings_description.h"
#include "station/station_options.h"

namespace tarnvik {

struct CommandLine {
  enum class Action { kWindow, kHeadless, kRender, kListCards, kHelp, kVersion, kWebUser };
  Action action = Action::kWindow;
  StationOptions options;
  // --web-user NAME MASK [admin]
  std::string webUser;
  std::uint32_t webMask = 0;
  bool webAdmin = false;
};

// Reads the arguments after the program name. False with a one-line error that names
// the offending argument.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& error);

// The synopsis, then one line per option: what it does and its default.
const char* UsageText();
std::string UsageText(SettingsDescription settings);

// One option as --help and the manual page describe it.
struct OptionHelp {
  std::string name;   // "--rate"
  std::string value;  // "HZ"; empty for a switch
  std::string what;
  std::string byDefault;  // empty: none to speak of
};
// The settings' options among them, from their description.
std::vector<OptionHelp> OptionHelps(SettingsDescription settings = StationSettings());

}  // namespace tarnvik
