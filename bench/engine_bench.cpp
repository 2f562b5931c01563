// The whole block loop of the real engine thread: sixteen channels, the mix, filtered
// noise and the 16-bit conversion, paced by a driven sink that plays as soon as the
// engine waits. Render/<rate>/<direct>/<monitor>: direct=1 runs the per-sample sin/cos
// formula in every channel, the baseline; monitor=1 adds the transmit monitor's copy of
// every block, taken by the pump as the window thread takes it. realtime_x is seconds of
// audio per second of wall time.
//
// RenderIdle/<rate>: the same loop with all sixteen channels off (silent, nothing queued),
// beside Render's busy station: what is left is the noise stage and the output.
//
// RenderMode/<rate>/<mode>: the same loop with all sixteen channels in one mode, the
// index of its row in the table of modes (0 is BPSK31).
//
// RenderPlan/<rate>/<rsid>: a mixed plan, the seven modes in turn over the sixteen
// channels (tones as Freq and Shift put them: the benchmark measures work, not the air);
// rsid=1 puts the RSID on every third channel, which then sends an RSID and a line of
// text over and over, one burst at a time across the station.
//
// LiveNullDevice/<rate>: a live engine on the null sink, paced in real time;
// cpu_percent is the process's CPU time over the run, as percent of one core.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "audio/borrowed_sink.h"
#include "audio/driven_render_sink.h"
#include "audio/wav_file_sink.h"
#include "station/station_options.h"
#include "engine/engine_outbox.h"
#include "engine/engine_thread.h"
#include "channel/sequences.h"
#include "signal/codes.h"
#include "signal/modes.h"

namespace tarnvik {
namespace {

class Discard : public EngineEvents {
  void TxOnChanged(int, bool) noexcept override {}
  void StatusChanged(int, int) noexcept override {}
  void CharacterSent(int, std::uint8_t, std::uint64_t) noexcept override {}
  void LogLine(const char*) noexcept override {}
  void MessageBox(const char*, Icon) noexcept override {}
  void CardFieldEnabled(bool) noexcept override {}
};

// A quarter of the channels send text; of the rest, BPSK ones hold a steady carrier
// and QPSK ones idle with reversals.
void Load(int channel, SignalChannel& g, bool direct, int mode) {
  g.SetDirectSynthesis(direct);
  g.Push(mode);
  g.Push(CODE_CARRIER_ON);
  if (channel % 4 == 0) {
    for (int n = 0; n < 60000; ++n) g.Push("The quick brown fox 0123456789\r\n"[n % 32]);
  }
}

struct Station {
  explicit Station(int rate) {
    options.settings.sampleRate = rate;
    ApplySettingSetters(options.settings);
  }
  // Stop as the station runs it: ask, then take what the engine posts (and play its
  // sink) until the thread is done.
  void Stop(EngineThread& engine, const std::function<void()>& play) {
    engine.RequestStop();
    while (!engine.Finished()) {
      outbox.Drain(discard);
      play();
    }
    engine.Join();
  }
  StationOptions options;
  EngineOutbox outbox;
  Discard discard;
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

void Load(int channel, SignalChannel& g, bool direct) { Load(channel, g, direct, channel % 2 ? CODE_QPSK : CODE_BPSK); }

using LoadFunction = std::function<void(int, SignalChannel&, const ChannelPlan&)>;

void RenderWith(benchmark::State& state, int rate, bool direct, bool monitored, const LoadFunction& load,
                const std::function<void(EngineConfig&)>& plan = {}) {
  const double seconds = direct ? 20.0 : 120.0;
  const auto path = (std::filesystem::temp_directory_path() / "tarnvik-engine-bench.wav").string();
  double audio = 0.0, wall = 0.0;
  for (auto _ : state) {
    Station station(rate);
    DrivenRenderSink device(path, 0);  // plays without writing: the file is not measured
    MonitorTap tap;
    MonitorTap::Block taken;
    EngineWiring wiring;
    wiring.output = [&device] { return std::make_unique<BorrowedSink>(device); };
    wiring.outbox = &station.outbox;
    if (monitored) wiring.monitor = &tap;
    wiring.beforeFirstBlock = load;
    EngineThread engine(std::move(wiring));
    EngineConfig config = ConfigOf(station.options);
    if (plan) plan(config);
    engine.Start(config);
    while (device.SamplesPlayed() == 0) device.PlayNext(3, std::chrono::milliseconds(20));
    const auto target = device.SamplesPlayed() + static_cast<std::int64_t>(seconds * rate);
    const auto t0 = std::chrono::steady_clock::now();
    while (device.SamplesPlayed() < target) device.PlayNext(3, std::chrono::milliseconds(20));
    const auto t1 = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(elapsed);
    audio += static_cast<double>(device.SamplesPlayed() - (target - static_cast<std::int64_t>(seconds * rate))) / rate;
    wall += elapsed;
    station.Stop(engine, [&] {
      while (tap.Take(taken)) benchmark::DoNotOptimize(taken.samples.data());
      device.PlayNext(1, std::chrono::milliseconds(5));
    });
  }
  std::filesystem::remove(path);
  state.counters["realtime_x"] = audio / wall;
}

void Render(benchmark::State& state) {
  const bool direct = state.range(1) != 0;
  RenderWith(state, static_cast<int>(state.range(0)), direct, state.range(2) != 0,
             [direct](int channel, SignalChannel& g, const ChannelPlan&) { Load(channel, g, direct); });
}
BENCHMARK(Render)
    ->Args({8000, 0, 0})
    ->Args({8000, 0, 1})
    ->Args({8000, 1, 0})
    ->Args({44100, 0, 0})
    ->Args({44100, 0, 1})
    ->Args({44100, 1, 0})
    ->UseManualTime()->Unit(benchmark::kMillisecond);

void RenderIdle(benchmark::State& state) {
  RenderWith(state, static_cast<int>(state.range(0)), false, false, [](int, SignalChannel&, const ChannelPlan&) {});
}
BENCHMARK(RenderIdle)->Arg(8000)->Arg(44100)->UseManualTime()->Unit(benchmark::kMillisecond);

void RenderMode(benchmark::State& state) {
  const auto modes = Modes();
  const auto index = static_cast<std::size_t>(state.range(1));
  if (index >= modes.size()) {
    state.SkipWithError("no such mode");
    return;
  }
  const int mode = modes[index].code;
  state.SetLabel(modes[index].name);
  RenderWith(state, static_cast<int>(state.range(0)), false, false,
             [mode](int channel, SignalChannel& g, const ChannelPlan&) { Load(channel, g, false, mode); });
}
BENCHMARK(RenderMode)
    ->ArgsProduct({{8000, 44100}, benchmark::CreateDenseRange(0, static_cast<int>(Modes().size()) - 1, 1)})
    ->UseManualTime()->Unit(benchmark::kMillisecond);

void RenderPlan(benchmark::State& state) {
  const bool rsid = state.range(1) != 0;
  const auto modes = Modes();
  auto plan = [rsid, modes](EngineConfig& config) {
    for (int j = 0; j < kChannelCount; ++j) {
      config.channels[j].mode = modes[static_cast<std::size_t>(j) % modes.size()].code;
      config.channels[j].levelDb = -3.0 * (j % 5);
      config.channels[j].rsid = rsid && j % 3 == 0;
    }
  };
  auto load = [](int channel, SignalChannel& g, const ChannelPlan& line) {
    if (!line.rsid) return Load(channel, g, false, line.mode);
    g.Push(line.mode);
    g.Push(CODE_IDLE);
    const std::vector<int> burst = RsidEntries(line.mode);
    while (g.Room() > burst.size() + 64) {
      for (const int entry : burst) g.Push(entry);
      for (int n = 0; n < 40; ++n) g.Push("The quick brown fox 0123456789\r\n"[n % 32]);
    }
  };
  RenderWith(state, static_cast<int>(state.range(0)), false, false, load, plan);
}
BENCHMARK(RenderPlan)->Args({44100, 0})->Args({44100, 1})->UseManualTime()->Unit(benchmark::kMillisecond);

void LiveNullDevice(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  double cpu = 0.0, wall = 0.0;
  for (auto _ : state) {
    Station station(rate);
    WavFileSink device;
    EngineWiring wiring;
    wiring.output = [&device] { return std::make_unique<BorrowedSink>(device); };
    wiring.outbox = &station.outbox;
    wiring.beforeFirstBlock = [](int channel, SignalChannel& g, const ChannelPlan&) { Load(channel, g, false); };
    EngineThread engine(std::move(wiring));
    engine.Start(ConfigOf(station.options));
    // Past the start, when the engine runs ahead to fill three buffers.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double c0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(20));
    cpu += CpuSeconds() - c0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    station.Stop(engine, [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
  }
  state.counters["cpu_percent"] = 100.0 * cpu / wall;
}
BENCHMARK(LiveNullDevice)->Arg(8000)->Arg(44100)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tarnvik

BENCHMARK_MAIN();
