#pragma once

#include <cstdint>
#include <vector>

namespace tarnvik {

// The fast oscillators of a channel: each sine is a phasor taken from the exact
// accumulated phase at the start of a run, times exp(i*n*omega) from a table. Runs
// never cross a symbol boundary, so the table spans one slot and the error never
// builds up. The phases themselves still accumulate sample by sample exactly as the
// direct formula does, which keeps the two paths together over hours.
class TableOscillators {
 public:
  // What a run advances: the three phases and the sub-step clock.
  struct Clock {
    double phase, phaseUp, phaseDown;
    double subStepTime;
    std::uint8_t k;
  };

  struct Slot {
    const double* sineProfile;
    const double* cosineProfile;
    double amplitude;
    double sideTone;  // 0: no side tones in this slot
    double inverseRate;
  };

  // False when memory is short.
  bool Allocate(int sampleRate);
  bool Allocated() const noexcept { return length_ > 0; }
  // real-time: rebuilds the tables only when a frequency changed.
  void Tune(double omega, double omegaUp, double omegaDown) noexcept;

  // real-time: writes up to `count` samples, stopping after the sample whose clock
  // step wraps the sub-step index (a symbol boundary). Returns the samples written.
  int Run(Clock& clock, const Slot& slot, double* out, int count, bool& boundary) noexcept;

 private:
  int Advance(Clock& clock, const Slot& slot, int limit, bool& boundary) noexcept;

  int length_ = 0;
  int free_ = 0;
  double omega_[3] = {};
  // Planar cos/sin tables for the carrier and the two side tones.
  std::vector<double> cos_[3], sin_[3];
  // Per-sample profile weights of the current run.
  std::vector<double> sineWeight_, cosineWeight_;
};

}  // namespace tarnvik
