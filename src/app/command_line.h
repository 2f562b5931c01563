#pragma once

#include <string>
#include <vector>

#include "console/station_options.h"

namespace tarnvik {

struct CommandLine {
  enum class Action { kWindow, kHeadless, kRender, kListCards, kHelp, kVersion };
  Action action = Action::kWindow;
  StationOptions options;
};

// Reads the arguments after the program name. False with a one-line error that names
// the offending argument.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& error);

const char* UsageText();

}  // namespace tarnvik
