#include "console/render_front_end.h"

#include <chrono>
#include <cmath>
#include <map>

#include "audio/borrowed_wave_out.h"
#include "audio/driven_wav_device.h"
#include "engine/engine_outbox.h"
#include "engine/proc_thread.h"

namespace tarnvik {
namespace {

// The station's side of the engine events when there is no window.
class ConsoleEvents : public EngineEvents {
 public:
  ConsoleEvents(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
  void TxOnChanged(int, bool) noexcept override {}
  void StatusChanged(int, int) noexcept override {}
  void CharacterSent(int, std::uint8_t) noexcept override {}
  void LogLine(const char* text) noexcept override { out_ << text << '\n'; }
  void MessageBox(const char* text, Icon) noexcept override {
    err_ << "tarnvik: " << text << '\n';
    failed = true;
  }
  void CardFieldEnabled(bool) noexcept override {}

  bool failed = false;

 private:
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace

int RunRender(const StationOptions& options, std::ostream& out, std::ostream& err) {
  const int rate = options.settings.sampleRate;
  const auto limit = static_cast<std::int64_t>(std::llround(options.durationSeconds * rate));
  DrivenWavDevice device(options.wavPath, limit);
  EngineOutbox outbox;
  ConsoleEvents events(out, err);

  std::map<int, std::vector<int>> sends;
  for (const auto& send : options.sends) {
    auto entries = SendEntries(options.settings.operatorMode, send.bytes);
    auto& queued = sends[send.channel];
    queued.insert(queued.end(), entries.begin(), entries.end());
  }

  EngineWiring wiring;
  wiring.output = [&device] { return std::make_unique<BorrowedWaveOut>(device); };
  wiring.outbox = &outbox;
  // While the engine closes, the device must go on playing what it has queued.
  wiring.pump = [&] {
    outbox.Drain(events);
    device.PlayNext(1, std::chrono::milliseconds(5));
  };
  // Pushed after the channel's first Update (which empties the queue for its epoch)
  // and before its first Generate; the command line has checked that they fit.
  wiring.beforeFirstBlock = [&sends](int channel, CPSKGen& generator) {
    const auto it = sends.find(channel);
    if (it == sends.end()) return;
    for (int entry : it->second) generator.Push(entry);
  };

  const OptionSettings settings(options);
  CProcThread engine(std::move(wiring));
  g_engine.store(&engine);
  engine.Start(settings);
  // Played only while the engine waits with all three buffers queued: the device never
  // runs dry, so the output does not depend on how fast this machine is.
  while (device.SamplesPlayed() < limit && !engine.Ended()) {
    outbox.Drain(events);
    device.PlayNext(3, std::chrono::milliseconds(20));
  }
  engine.Stop();
  outbox.Drain(events);
  g_engine.store(nullptr);

  if (outbox.Lost() > 0) err << "tarnvik: " << outbox.Lost() << " engine events were lost\n";
  if (device.FileFailed()) {
    err << "tarnvik: cannot write " << options.wavPath << ": " << device.FileError() << '\n';
    return 1;
  }
  if (engine.Ended() || events.failed) return 1;
  return 0;
}

}  // namespace tarnvik
