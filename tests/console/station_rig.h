#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "audio/wav_file_sink.h"
#include "console/station.h"

namespace tarnvik {

// A station in a fresh working directory, on the null device paced in real time and a
// driven clock; message boxes are recorded.
struct StationRig {
  explicit StationRig(ListenPorts* ports = nullptr, std::function<void(StationWiring&)> adjust = {})
      : clock(QDateTime(QDate(2026, 12, 18), QTime(9, 30, 0))) {
    EXPECT_TRUE(dir.isValid());
    previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    StationWiring wiring;
    wiring.output = [] { return MakeNullSink(); };
    wiring.messageBox = [this](const QString& text, bool) { boxes << text; };
    wiring.ports = ports;
    if (adjust) adjust(wiring);
    station = std::make_unique<Station>(panel, clock, std::move(wiring));
  }
  ~StationRig() {
    station.reset();
    QDir::setCurrent(previous);
  }
  // Stop as the operator presses it, and the event loop until the station has stopped.
  void Stop() {
    station->OnStop();
    WaitStopped(*station);
  }
  static void WaitStopped(Station& station) {
    while (station.Running()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  QStringList LogFile() const {
    QFile file(dir.filePath("Log/20261218.log"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
  }

  QTemporaryDir dir;
  QString previous;
  Panel panel;
  DrivenClock clock;
  QStringList boxes;
  std::unique_ptr<Station> station;
};


}  // namespace tarnvik
