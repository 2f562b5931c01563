#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "audio/portaudio_device.h"
#include "console/render_front_end.h"

int main(int argc, char** argv) {
  using tarnvik::CommandLine;
  const std::vector<std::string> args(argv + 1, argv + argc);
  CommandLine line;
  std::string error;
  if (!tarnvik::ParseCommandLine(args, line, error)) {
    std::cerr << "tarnvik: " << error << '\n' << tarnvik::UsageText();
    return 2;
  }
  tarnvik::ApplySettingSetters(line.options.settings);
  switch (line.action) {
    case CommandLine::Action::kHelp:
      std::cout << tarnvik::UsageText();
      return 0;
    case CommandLine::Action::kVersion:
      std::cout << "tarnvik " TARNVIK_VERSION "\n";
      return 0;
    case CommandLine::Action::kListCards:
      tarnvik::PrintCards(stdout);
      return 0;
    case CommandLine::Action::kRender:
      return tarnvik::RunRender(line.options, std::cout, std::cerr);
    case CommandLine::Action::kWindow:
    case CommandLine::Action::kHeadless:
      std::cerr << "tarnvik: the live station (window and --headless) is not built yet; "
                   "use --headless --render\n"
                << tarnvik::UsageText();
      return 2;
  }
  return 2;
}
