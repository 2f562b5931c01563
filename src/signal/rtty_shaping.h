#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tarnvik {

// RTTY 45.45 Bd, 170 Hz shift: mark is the upper tone.
inline constexpr double kRttyBaud = 45.45;
inline constexpr double kRttyShiftHz = 170.0;
constexpr double RttyMarkHz(double centre) noexcept { return centre + kRttyShiftHz / 2.0; }
constexpr double RttySpaceHz(double centre) noexcept { return centre - kRttyShiftHz / 2.0; }

// The shaped keying, the common transmitter's default, which its receiver read without
// fault once a steady mark led in (rtty_passage.h); one phase-continuous oscillator
// (continuous_phase.h) switched at the bit edges is read too, but spreads wider (260 Hz
// at -26 dB against 233). The mark and the space tone are each switched by its
// own envelope, the keying (1 while that tone is keyed) through a raised-cosine pulse
// with roll-off 1. The pulse h[k] = r(k - L/2) / sum r, k = 0 .. L-1, r(t) = sinc(t/T)
// cos(pi t/T) / (1 - (2t/T)^2); its step response is the envelope of one key change.
// The tones lag the keying by L/2 samples (60.4 ms).

// L at a sample rate: 966 at 8000 Hz.
int RttyPulseLength(int sampleRate) noexcept;
// T in samples: 56.13 at 8000 Hz.
double RttyPulseWidth(int sampleRate) noexcept;
// r(t) for t and T in samples; r(0) = 1, r(+/-T/2) = 1/2.
double RttyRaisedCosine(double t, double width) noexcept;
// The step response: out[d] = h[0] + ... + h[d], rising from near 0 to 1 at L - 1.
// `out` holds RttyPulseLength(sampleRate) values; false (and nothing written) when not.
bool RttyStepResponse(int sampleRate, std::span<double> out) noexcept;
// The factor that keeps mark and space envelopes together within a peak of 1: the
// pulse's small negative lobes let an envelope overshoot 1 by a little.
double RttyEnvelopeScale(std::span<const double> step) noexcept;

// One tone's envelope, a sample at a time, from a step response the caller keeps: the
// sum of the step responses of the key changes of the last L samples. Allocates nothing.
class RttyEnvelope {
 public:
  void Configure(std::span<const double> step) noexcept;
  // Keyed off, long since.
  void Reset() noexcept;
  // real-time: the key for this sample, the envelope out.
  double Next(bool keyed) noexcept;

 private:
  struct Change {
    std::int64_t at;
    double size;  // +1 on, -1 off
  };
  // RTTY changes the key at most every 22 ms, so a pulse of 121 ms spans 6 changes;
  // beyond this many the oldest is taken as complete.
  static constexpr int kChanges = 16;

  std::span<const double> step_;
  std::array<Change, kChanges> changes_{};
  int first_ = 0;
  int count_ = 0;
  double settled_ = 0.0;  // the level of changes that have run their course
  bool keyed_ = false;
  std::int64_t now_ = 0;
};

}  // namespace tarnvik
