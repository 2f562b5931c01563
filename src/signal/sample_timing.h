#pragma once

#include <cstdint>

namespace tarnvik {

// The bulletin modes are timed in samples at 8000 Hz, as receivers count them. At
// another rate an event goes to the nearest sample, so the timing never drifts however
// long a passage runs, and frequencies stay exact.
inline constexpr int kModeClockRate = 8000;

// The sample at `sampleRate` of an event `samples8k` samples at 8000 Hz from the start:
// round(samples8k * rate / 8000), halves up. Exact in integers for any passage length.
constexpr std::int64_t SampleAt(std::int64_t samples8k, int sampleRate) noexcept {
  return (samples8k * 2 * sampleRate + kModeClockRate) / (2 * kModeClockRate);
}

// Samples that symbol `n` of a run of symbols `length8k` long takes at `sampleRate`:
// the length itself at 8000 Hz, one more or less now and then at other rates.
constexpr int SymbolSamples(std::int64_t n, int length8k, int sampleRate) noexcept {
  return static_cast<int>(SampleAt((n + 1) * length8k, sampleRate) - SampleAt(n * length8k, sampleRate));
}

}  // namespace tarnvik
