// Channel synthesis and the noise stage, each beside its baseline.
//
// Generate16/<rate>/<direct>: one engine block of 8192 samples for sixteen channels
// plus their sum; direct=1 is the per-sample sin/cos formula, the baseline.
// The items-per-second counter is audio samples per second, so dividing it by the
// sample rate gives the real-time factor.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "signal/noise.h"
#include "signal/psk_gen.h"

namespace tarnvik {
namespace {

constexpr int kBlock = 8192;

struct Station {
  Station(int rate, bool direct) : rate(rate), sum(kBlock), buffers(16, std::vector<double>(kBlock)) {
    clock.Allocate(rate);
    for (int j = 0; j < 16; ++j) {
      auto& g = generators.emplace_back(std::make_unique<CPSKGen>(settings));
      g->SetChannel(j, 100 * j);
      g->SetDirectSynthesis(direct);
      g->ShareClock(&clock);
      g->Init(rate, 1000.0 + 100 * j, MODE_SILENT);
      g->Update(rate, 1000.0 + 100 * j, 0, 0, 1);
      // A realistic mix: most channels idle with reversals, some sending text.
      g->Push(j % 2 ? CODE_QPSK : CODE_BPSK);
      g->Push(CODE_CARRIER_ON);
      if (j % 4 == 0) {
        for (int n = 0; n < 4000; ++n) g->Push("The quick brown fox 0123456789\r\n"[n % 32]);
      }
    }
  }
  void Block() {
    for (int j = 0; j < 16; ++j) {
      generators[j]->Update(rate, 1000.0 + 100 * j, 0, 0, 1);
      generators[j]->Generate(buffers[j].data(), kBlock, settings.sideToneAmplitude);
    }
    // Channel by channel into the zeroed sum, a cache-sized stretch at a time: the
    // same order of additions per sample as one sixteen-term expression, but it
    // vectorises and stays in L1.
    std::fill(sum.begin(), sum.end(), 0.0);
    constexpr int kStretch = 512;
    for (int start = 0; start < kBlock; start += kStretch) {
      double* s = sum.data() + start;
      for (int j = 0; j < 16; ++j) {
        const double* b = buffers[j].data() + start;
        for (int i = 0; i < kStretch; ++i) s[i] += b[i];
      }
    }
  }
  int rate;
  OperatorSettings settings;
  SubStepSchedule clock;
  std::vector<std::unique_ptr<CPSKGen>> generators;
  std::vector<double> sum;
  std::vector<std::vector<double>> buffers;
};

void Generate16(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  Station station(rate, state.range(1) != 0);
  for (int warm = 0; warm < 4; ++warm) station.Block();
  for (auto _ : state) {
    station.Block();
    benchmark::DoNotOptimize(station.sum.data());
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
  CGenerators noise;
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
