#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "app/station_assembly.h"
#include "audio/wav_file_sink.h"

namespace tarnvik {

// A station in a fresh directory, on the null device paced in real time and a driven
// clock; message boxes are recorded.
struct StationRig {
  explicit StationRig(ListenPorts* ports = nullptr, std::function<void(StationWiring&)> adjust = {},
                      std::function<void(AssemblyWiring&)> doors = {})
      : files(dir.path()), clock(QDateTime(QDate(2026, 12, 18), QTime(9, 30, 0))) {
    EXPECT_TRUE(dir.isValid());
    StationWiring wiring;
    wiring.files = files;
    wiring.output = [] { return MakeNullSink(); };
    wiring.messageBox = [this](const QString& text, bool) { boxes << text; };
    if (adjust) adjust(wiring);
    AssemblyWiring assembly;
    assembly.ports = ports;
    if (doors) doors(assembly);
    station = std::make_unique<StationAssembly>(clock, std::move(wiring), assembly);
  }
  ~StationRig() { station.reset(); }
  StationModel& Model() { return station->Model(); }
  // A file of the station, named from its directory.
  void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(files.Path(path)).path());
    QFile file(files.Path(path));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  // Stop as the operator presses it, and the event loop until the station has stopped.
  void Stop() {
    station->OnStop();
    WaitStopped(*station);
  }
  static void WaitStopped(StationAssembly& station) {
    while (station.Running()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  QStringList LogFile() const {
    QFile file(dir.filePath("Log/20261218.log"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
  }

  QTemporaryDir dir;
  StationFiles files;
  DrivenClock clock;
  QStringList boxes;
  std::unique_ptr<StationAssembly> station;
};


}  // namespace tarnvik
