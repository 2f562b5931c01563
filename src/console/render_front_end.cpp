#include "console/render_front_end.h"

#include <chrono>
#include <cmath>
#include <map>

#include "audio/borrowed_wave_out.h"
#include "audio/driven_wav_device.h"
#include "console/pump.h"
#include "console/station.h"

namespace tarnvik {

namespace {

bool AnyQueueFull(const CProcThread& engine) {
  for (const auto& slot : engine.generators) {
    const CPSKGen* g = slot.load();
    if (g && g->Queued() >= ChannelQueue::kCapacity) return true;
  }
  return false;
}

// The driven clock starts at --start, or at the current second.
QDateTime RenderStart(const StationOptions& options) {
  if (options.start.empty()) return QDateTime::currentDateTime().addMSecs(-QTime::currentTime().msec());
  return QDateTime::fromString(QString::fromStdString(options.start), "yyyy-MM-dd HH:mm:ss");
}

}  // namespace

int RunRender(const StationOptions& options, std::ostream& out, std::ostream& err) {
  const int rate = options.settings.sampleRate;
  const auto limit = static_cast<std::int64_t>(std::llround(options.durationSeconds * rate));
  DrivenWavDevice device(options.wavPath, limit);

  std::map<int, std::vector<int>> sends;
  for (const auto& send : options.sends) {
    auto entries = SendEntries(options.settings.operatorMode, send.bytes);
    auto& queued = sends[send.channel];
    queued.insert(queued.end(), entries.begin(), entries.end());
  }

  bool failed = false;
  StationWiring wiring;
  wiring.output = [&device] { return std::make_unique<BorrowedWaveOut>(device); };
  wiring.messageBox = [&](const QString& text, bool) {
    err << "tarnvik: " << text.toStdString() << '\n';
    failed = true;
  };
  // The device plays only while the station waits for the engine: otherwise the
  // engine would run on while the timers push, and what lands in which block would
  // depend on this machine's speed. The same pump runs between the characters of an
  // identification, which must not release the engine either; a producer waiting for a
  // full queue, or Stop waiting for the last block, releases one block when the engine
  // waits with all three queued; once the engine closes, the device plays out the rest.
  Station* stationPointer = nullptr;
  wiring.pump = [] { DispatchPending(); };
  wiring.waitPump = [&device, &stationPointer] {
    DispatchPending();
    const CProcThread* engine = stationPointer ? stationPointer->Engine() : nullptr;
    if (!engine) return;
    if (engine->Releasing()) {
      device.PlayNext(1, std::chrono::milliseconds(5));
    } else if (engine->StopRequested() || AnyQueueFull(*engine)) {
      device.PlayNext(3, std::chrono::milliseconds(5));
    }
  };
  wiring.pause = [](int) {};  // no time passes for the engine: it waits for the device
  // Pushed after the channel's first Update (which empties the queue for its epoch)
  // and before its first Generate; the command line has checked that they fit.
  wiring.beforeFirstBlock = [&sends](int channel, CPSKGen& generator) {
    const auto it = sends.find(channel);
    if (it == sends.end()) return;
    for (int entry : it->second) generator.Push(entry);
  };

  Panel panel;
  DrivenClock clock(RenderStart(options));
  Station stationObject(panel, clock, std::move(wiring));
  Station& station = stationObject;
  stationPointer = &stationObject;
  station.Log().SetMirror([&out](const QByteArray& line) { out << line.toStdString() << '\n'; });
  station.Initialise(options);
  panel.enable.SetChecked(options.enable);
  station.OnOK();

  // The timers run only while the engine waits with all three buffers queued, so what
  // they queue lands at the same block in every run, however fast this machine is;
  // and the device is played only then, so it never runs dry.
  std::int64_t advancedMs = 0;
  std::int64_t played = 0;
  while (played < limit && !station.EngineEnded()) {
    if (!device.WaitUntilPlayable(3, std::chrono::milliseconds(20))) {
      station.DrainEngineEvents();
      continue;
    }
    // Everything the engine did before it waited is on the Panel before a timer looks.
    station.DrainEngineEvents();
    const std::int64_t due = played * 1000 / rate;
    clock.Advance(due - advancedMs);
    advancedMs = due;
    station.DrainEngineEvents();
    played += device.PlayNext(3, std::chrono::milliseconds(20));
  }
  station.OnStop();

  if (device.FileFailed()) {
    err << "tarnvik: cannot write " << options.wavPath << ": " << device.FileError() << '\n';
    return 1;
  }
  return failed ? 1 : 0;
}

}  // namespace tarnvik
