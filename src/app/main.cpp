#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/web_user_command.h"
#include "app/headless_front_end.h"
#include "app/render_front_end.h"
#include "app/window_front_end.h"
#include "audio/portaudio_sink.h"
#include "remote/fresh_codes.h"
#include "station/station_directory.h"
#include "station/station_ini.h"
#include "station/station_lock.h"

int main(int argc, char** argv) {
  using tarnvik::CommandLine;
  const std::vector<std::string> args(argv + 1, argv + argc);
  CommandLine line;
  std::string error;
  if (!tarnvik::ParseCommandLine(args, line, error)) {
    // The one error stays in sight; the whole usage is one option away.
    std::cerr << "tarnvik: " << error << "\nsee tarnvik --help\n";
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
  // Every file of the station is named from its directory, which is never entered.
  // A program that runs the station holds it for as long as it lives; --web-user only
  // adds a line to a file the station reads at every request.
  const bool runsStation = line.action == CommandLine::Action::kWindow ||
                           line.action == CommandLine::Action::kHeadless ||
                           line.action == CommandLine::Action::kRender;
  tarnvik::StationLock lock;
  const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const QString binary = QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absolutePath();
  const tarnvik::StationDirectory station = tarnvik::FindStationDirectory(
      QString::fromStdString(line.options.workdir), QDir::currentPath(),
      tarnvik::UserStationDirectory(environment), tarnvik::ExampleStationDirectories(binary, environment),
      runsStation ? &lock : nullptr);
  if (!station.error.isEmpty()) {
    std::cerr << "tarnvik: " << station.error.toStdString() << '\n';
    // Another program has the station: nothing was touched, and a supervisor learns
    // that this one failed.
    return station.inUse ? 1 : 2;
  }
  const tarnvik::StationFiles files(station.path);
  std::vector<std::string> notes = station.notes;
  if (station.madeFromExample) {
    // The codes go to the operator's terminal (or the journal) once; the log, which others
    // may read, only says where they are.
    const tarnvik::FreshCodes fresh = tarnvik::GiveFreshCodes(files);
    for (const QByteArray& text : fresh.lines) std::cout << text.toStdString() << '\n';
    std::cout.flush();
    if (!fresh.logLine.isEmpty()) notes.push_back(fresh.logLine.toStdString());
  }
  if (line.action == CommandLine::Action::kWebUser)
    return tarnvik::RunWebUserCommand(files, line.webUser, line.webMask, line.webAdmin, stdin, stderr);
  // A render is a function of its arguments alone: the same ones give the same file
  // wherever it runs, so it neither reads nor writes the station's saved settings.
  if (line.action != CommandLine::Action::kRender) {
    CommandLine saved;
    tarnvik::ReadStationIni(files.Path(tarnvik::kStationIniFile), saved.options, notes, tarnvik::kStationIniFile);
    // A WAV file is no card: a saved Card would stop it at Open.
    if (!line.options.wavPath.empty() && line.options.cardText == tarnvik::StationOptions{}.cardText)
      saved.options.cardText = line.options.cardText;
    // The command line over the saved settings, for this run.
    if (!tarnvik::ParseCommandLine(args, saved, error)) {
      std::cerr << "tarnvik: with the settings of " << tarnvik::kStationIniFile << ": " << error << '\n';
      return 2;
    }
    line = std::move(saved);
  }
  line.options.notes = std::move(notes);
  if (line.action == CommandLine::Action::kWindow) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tarnvik");
    QApplication::setApplicationVersion(TARNVIK_VERSION);
    return tarnvik::RunWindow(files, line.options);
  }
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("Tarnvik");
  if (line.action == CommandLine::Action::kRender)
    return tarnvik::RunRender(files, line.options, std::cout, std::cerr);
  return tarnvik::RunHeadless(files, line.options);
}
