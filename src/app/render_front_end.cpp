#include "app/render_front_end.h"

#include <chrono>
#include <cmath>
#include <map>

#include "audio/borrowed_sink.h"
#include "audio/driven_render_sink.h"
#include "channel/preload.h"
#include "app/station_assembly.h"

namespace tarnvik {

namespace {

// The driven clock starts at --start, or at the current second.
QDateTime RenderStart(const StationOptions& options) {
  if (options.start.empty()) return QDateTime::currentDateTime().addMSecs(-QTime::currentTime().msec());
  return QDateTime::fromString(QString::fromStdString(options.start), "yyyy-MM-dd HH:mm:ss");
}

}  // namespace

int RunRender(const StationFiles& files, const StationOptions& options, std::ostream& out, std::ostream& err,
              const RenderWatch& watch) {
  const int rate = options.settings.sampleRate;
  const auto limit = static_cast<std::int64_t>(std::llround(options.durationSeconds * rate));
  DrivenRenderSink device(files.Path(QString::fromStdString(options.wavPath)).toStdString(), limit);

  // Per channel the files in order, with their queue entries once the engine thread has
  // queued them (before the first block, so before any echo of them reaches this thread).
  struct Preloaded {
    std::string bytes;
    QByteArray source;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
  };
  std::map<int, std::vector<Preloaded>> sends;
  for (const auto& send : options.sends)
    sends[send.channel].push_back(Preloaded{send.bytes, "--send " + QByteArray::fromStdString(send.path)});

  bool failed = false;
  StationWiring wiring;
  wiring.files = files;
  wiring.output = [&device] { return std::make_unique<BorrowedSink>(device); };
  wiring.messageBox = [&](const QString& text, bool) {
    err << "tarnvik: " << text.toStdString() << '\n';
    failed = true;
  };
  wiring.feedOnLowWater = false;
  wiring.outputName = "WAV file " + QString::fromStdString(options.wavPath) + " (rendered)";  // the loop below moves the backlogs, at fixed points
  // Pushed after the channel's first Update (which empties the queue for its epoch)
  // and before its first Generate; the command line has checked that they fit.
  wiring.beforeFirstBlock = [&sends](int channel, SignalChannel& generator, const ChannelPlan& plan) {
    const auto it = sends.find(channel);
    if (it == sends.end()) return;
    // The engine has given the channel its plan's mode.
    for (Preloaded& file : it->second) {
      file.first = generator.Pushed() + 1;
      PreloadFile(generator, generator.HomeMode(), file.bytes, plan.rsid);
      file.last = generator.Pushed();
    }
  };

  DrivenClock clock(RenderStart(options));
  StationAssembly station(clock, std::move(wiring));
  station.Log().SetMirror([&out](const QByteArray& line) { out << line.toStdString() << '\n'; });
  station.Core().Air().SetUnclaimed([&sends](int channel, std::uint64_t entry) {
    const auto it = sends.find(channel);
    if (it == sends.end()) return QByteArray();
    for (const Preloaded& file : it->second)
      if (entry >= file.first && entry <= file.last) return file.source;
    return QByteArray();
  });
  station.Initialise(options);
  station.Model().SetMasterEnabled(options.enable);
  if (watch.started) watch.started(station);
  station.OnRun();
  if (!station.Running()) return 2;  // the plan was refused, with its reason on stderr
  bool watched = !watch.at;
  const auto watchAt = static_cast<std::int64_t>(std::llround(watch.atSeconds * rate));

  // The timers run only while the engine waits with all three buffers queued, so what
  // they queue lands at the same block in every run, however fast this machine is;
  // and the device is played only then, so it never runs dry.
  std::int64_t advancedMs = 0;
  std::int64_t played = 0;
  while (played < limit && station.Running() && !station.EngineEnded()) {
    if (!device.WaitUntilPlayable(3, std::chrono::milliseconds(20))) {
      station.DrainEngineEvents();
      continue;
    }
    // Everything the engine did before it waited is in the model before a timer looks.
    station.DrainEngineEvents();
    const std::int64_t due = played * 1000 / rate;
    clock.Advance(due - advancedMs);
    advancedMs = due;
    station.ChannelControls().FeedAll();
    station.DrainEngineEvents();
    played += device.PlayNext(3, std::chrono::milliseconds(20));
    if (!watched && played >= watchAt) {
      watched = true;
      station.DrainEngineEvents();
      watch.at(station);
    }
  }

  // Stop: the engine finishes its block, then plays out; the device plays for it.
  station.OnStop();
  while (station.Running()) {
    const EngineThread* engine = station.Engine();
    device.PlayNext(engine && engine->Releasing() ? 1 : 3, std::chrono::milliseconds(5));
    station.DrainEngineEvents();
  }

  if (device.FileFailed()) {
    err << "tarnvik: cannot write " << options.wavPath << ": " << device.FileError() << '\n';
    return 1;
  }
  return failed ? 1 : 0;
}

}  // namespace tarnvik
