#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "channel/channels.h"
#include "engine/channel_source.h"
#include "programming/programming_context.h"
#include "programming/remote_users.h"
#include "signal/signal_channel.h"
#include "station/channel_plan_model.h"
#include "station/operator_log.h"
#include "station/station_clock.h"
#include "station/station_files.h"
#include "station/station_model.h"

namespace tarnvik::testkit {

// Local time follows TZ for the life of the object; the process's own TZ comes back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const QByteArray& tz) {
    const char* old = std::getenv("TZ");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    setenv("TZ", tz.constData(), 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (hadOld_) {
      setenv("TZ", old_.constData(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  bool hadOld_ = false;
  QByteArray old_;
};

// A remote user the tests connect and disconnect by hand.
class FakeRemoteUsers : public RemoteUsers {
 public:
  bool Connected(int c) const override { return connected[c]; }
  QByteArray PeerAddress(int c) const override { return peer[c]; }
  void CloseConnection(int c) override {
    connected[c] = false;
    closed.push_back(c);
  }
  bool connected[kChannelCount] = {};
  QByteArray peer[kChannelCount];
  std::vector<int> closed;
};

// Sixteen standalone generators standing in for a running engine's channels.
struct StandaloneChannels : ChannelSource {
  SignalChannel* Channel(int j) const noexcept override {
    return running && j >= 0 && j < kChannelCount ? generators[j].get() : nullptr;
  }
  void SetChannelFrequency(int j, double hz) noexcept override { moved.emplace_back(j, hz); }
  std::vector<std::unique_ptr<SignalChannel>> generators;
  std::vector<std::pair<int, double>> moved;  // the tones the plan moved, in order
  bool running = true;
};

// The channel programming's world in a temporary station directory: the station's
// model, a log, a driven clock, sixteen generators standing in for a running engine
// (their queues are read back with Queued()), recorded message boxes and Stop commands.
struct ProgrammingRig {
  explicit ProgrammingRig(const QDateTime& start = QDateTime(QDate(2026, 12, 18), QTime(14, 5, 9)))
      : files(dir.path()),
        clock(start),
        log(clock, files.Path("Log")),
        channels([this](const std::string& line) { log.WriteLog(QByteArray::fromStdString(line)); }),
        context{model,
                files,
                log,
                clock,
                remote,
                channels,
                [this](const QString& t) { boxes << t; },
                [this] { ++stops; },
                [this] { return running; }} {
    for (int n = 1; n <= kChannelCount; ++n) QDir(dir.path()).mkdir(QString("Channel-%1").arg(n));
    QDir(dir.path()).mkdir("Log");
    for (int c = 0; c < kChannelCount; ++c) {
      auto& g = generators.emplace_back(std::make_unique<SignalChannel>());
      g->SetChannel(c, 100 * c);
      g->SetHomeMode(settings.operatorMode);
      g->Init(8000, 1000.0 + 100 * c, MODE_SILENT);
      g->Update(8000, 1000.0 + 100 * c, 0, 0, 1);
    }
    channels.Attach(&source, ChannelRun{settings.operatorMode, settings.callsign});
    // The run's plan as the generators have it.
    EngineConfig config;
    config.homeMode = settings.operatorMode;
    ApplyDefaultPlan(config);
    plan.BeginRun(config);
  }
  // A run in another mode or with another call sign, as the station attaches it at Run.
  void AttachRun(int mode, const std::string& callsign = "None") {
    for (auto& g : generators) g->SetHomeMode(mode);
    channels.Attach(&source, ChannelRun{mode, callsign});
  }
  // The engine goes away (or comes back): the channels have nothing to push into.
  void SetRunning(bool on) {
    running = on;
    source.running = on;
  }

  // Everything queued on a channel so far, taken out of its queue (the effects of the
  // control codes happen as the engine would apply them; no events are recorded).
  std::vector<int> Take(int c) {
    std::vector<int> entries;
    int e = 0;
    while (generators[c]->Pop(e)) entries.push_back(e);
    return entries;
  }
  // A file of the station, named from its directory.
  void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(files.Path(path));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
  }
  QStringList LogLines() const {
    QStringList lines;
    for (const auto& l : log.Recent()) lines << l.mid(11);  // without "hh:mm:ss > "
    return lines;
  }

  QTemporaryDir dir;
  StationFiles files;
  StationModel model;
  ChannelPrograms& programs = model.Programs();
  ChannelPlanModel& plan = model.Plan();
  DrivenClock clock;
  OperatorLog log;
  FakeRemoteUsers remote;
  QStringList boxes;
  int stops = 0;
  OperatorSettings settings;
  StandaloneChannels source;
  std::vector<std::unique_ptr<SignalChannel>>& generators = source.generators;
  Channels channels;
  ProgrammingContext context;
  bool running = true;
};

}  // namespace tarnvik::testkit
