#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <span>

#include "signal/mfsk_shape.h"
#include "signal/olivia_shape.h"

namespace tarnvik {

// What one symbol's window held: the energy at each tone and the strongest tone.
struct ToneReading {
  static constexpr int kMaxTones = 16;
  std::uint64_t sample = 0;  // the first sample after the window
  int tone = 0;
  int tones = 0;
  std::array<double, kMaxTones> energy{};
};

// Non-coherent tone detection at known symbol times: for every symbol, the correlation
// of its window with each tone (a Goertzel bank, optionally Hann-weighted), as the
// station reads its own output, where the symbols start where the passage started.
// Windows are timed at 8000 Hz (sample_timing.h) and may overlap by up to half, as
// Olivia's bursts do. Allocates nothing.
class ToneDetector {
 public:
  // `start8k`: where the first symbol's window opens; windows `window8k` long open every
  // `hop8k`. False for a layout that is none (more than kMaxTones tones, a window longer
  // than two hops, a tone at or above half the rate).
  bool Configure(int sampleRate, std::span<const double> toneHz, int window8k, int hop8k, std::int64_t start8k,
                 bool hann) noexcept;
  void Reset() noexcept;
  // real-time: one sample; true with `out` when a symbol's window closes with it.
  bool Step(double x, ToneReading& out) noexcept;

 private:
  struct Window {
    bool open = false;
    std::int64_t first = 0;
    std::int64_t end = 0;  // one past the last sample
    double hannStep = 0.0;
    std::array<std::complex<double>, ToneReading::kMaxTones> phasor{};
    std::array<std::complex<double>, ToneReading::kMaxTones> sum{};
  };

  void Open(Window& w) noexcept;

  int rate_ = 8000;
  int tones_ = 0;
  std::array<std::complex<double>, ToneReading::kMaxTones> rotation_{};
  int window8k_ = 0;
  int hop8k_ = 0;
  std::int64_t start8k_ = 0;
  bool hann_ = false;
  std::array<Window, 2> windows_{};
  std::int64_t now_ = 0;
  std::int64_t symbol_ = 0;  // the next window to open
  std::int64_t nextOpen_ = 0;
};

// MFSK16/32 at a channel's centre: rectangular windows of one symbol, the passage from
// `start8k`.
bool ConfigureForMfsk(ToneDetector& detector, const MfskShape& shape, int sampleRate, double centre,
                      std::int64_t start8k = 0) noexcept;
// Olivia at a channel's centre: Hann windows of a burst every hop, the first burst at
// `start8k` (after the four edge tones, as the passage sends them).
bool ConfigureForOlivia(ToneDetector& detector, const OliviaShape& shape, int sampleRate, double centre,
                        std::int64_t start8k = kOliviaEdgeTones * kOliviaEdgeToneSamples8k) noexcept;

}  // namespace tarnvik
