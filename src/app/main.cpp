#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "audio/portaudio_device.h"
#include "console/headless_front_end.h"
#include "console/render_front_end.h"
#include "console/window_front_end.h"

int main(int argc, char** argv) {
  using tarnvik::CommandLine;
  const std::vector<std::string> args(argv + 1, argv + argc);
  CommandLine line;
  std::string error;
  if (!tarnvik::ParseCommandLine(args, line, error)) {
    std::cerr << "tarnvik: " << error << '\n' << tarnvik::UsageText();
    return 2;
  }
  switch (line.action) {
    case CommandLine::Action::kHelp:
      std::cout << tarnvik::UsageText();
      return 0;
    case CommandLine::Action::kVersion:
      std::cout << "tarnvik " TARNVIK_VERSION "\n";
      return 0;
    case CommandLine::Action::kListCards:
      return tarnvik::PrintCards(stdout) ? 0 : 1;
    default:
      break;
  }
  // Every file of the station is named relative to its working directory.
  if (!line.options.workdir.empty() && !QDir::setCurrent(QString::fromStdString(line.options.workdir))) {
    std::cerr << "tarnvik: --workdir: cannot enter " << line.options.workdir << '\n';
    return 2;
  }
  if (line.action == CommandLine::Action::kWindow) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tarnvik");
    QApplication::setApplicationVersion(TARNVIK_VERSION);
    return tarnvik::RunWindow(line.options);
  }
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("Tarnvik");
  if (line.action == CommandLine::Action::kRender) return tarnvik::RunRender(line.options, std::cout, std::cerr);
  return tarnvik::RunHeadless(line.options);
}
