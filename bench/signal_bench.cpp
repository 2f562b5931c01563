// Channel synthesis and the noise stage, each beside its baseline.
//
// Generate16/<rate>/<direct>: one block of the engine's block loop: sixteen channels,
// their sum and the noise stage; direct=1 is the per-sample sin/cos formula, the baseline.
// The items-per-second counter is audio samples per second, so dividing it by the
// sample rate gives the real-time factor.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "engine/block_loop.h"
#include "signal/codes.h"
#include "signal/noise.h"

namespace tarnvik {
namespace {

constexpr int kBlock = kBlockSamples;

// Sixteen channels through the engine's own block loop: rendered, summed in channel
// order and given their filtered noise. A realistic mix: a quarter of the channels
// sending text, the other BPSK ones holding a steady carrier, the QPSK ones idling
// with reversals.
struct Station {
  Station(int rate, bool direct) {
    EngineConfig config;
    config.sampleRate = rate;
    ApplyDefaultPlan(config);
    loop.Prepare(config);
    for (int j = 0; j < 16; ++j) {
      SignalChannel& g = loop.Channel(j);
      g.SetDirectSynthesis(direct);
      loop.UpdateChannel(j);
      g.Push(j % 2 ? CODE_QPSK : CODE_BPSK);
      g.Push(CODE_CARRIER_ON);
      if (j % 4 == 0) {
        for (int n = 0; n < 4000; ++n) g.Push("The quick brown fox 0123456789\r\n"[n % 32]);
      }
    }
  }
  void Block() { loop.RenderBlock(mix); }
  BlockLoop loop;
  std::array<double, kBlock> mix{};
};

void Generate16(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  Station station(rate, state.range(1) != 0);
  for (int warm = 0; warm < 4; ++warm) station.Block();
  for (auto _ : state) {
    station.Block();
    benchmark::DoNotOptimize(station.mix.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  state.counters["realtime_x"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(Generate16)
    ->ArgNames({"rate", "direct"})
    ->ArgsProduct({{8000, 44100}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void AddNoise(benchmark::State& state) {
  const int filtered = static_cast<int>(state.range(0));
  NoiseStage noise;
  std::vector<double> block(kBlock, 0.1);
  for (auto _ : state) {
    noise.AddNoise(kBlock, block.data(), 1.0, 4.739, filtered);
    benchmark::DoNotOptimize(block.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(AddNoise)->ArgName("filtered")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarnvik

BENCHMARK_MAIN();
