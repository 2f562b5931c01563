#pragma once

#include <cmath>
#include <numbers>

namespace tarnvik {

// A cosine whose frequency may change at any sample without a jump in phase: each tone
// starts where the last one ended, as MFSK and phase-continuous RTTY need, so a change
// of tone spreads no wider than the keying itself. The phase is kept in turns, wrapped.
class ContinuousPhaseTone {
 public:
  void Reset() noexcept { turns_ = 0.0; }
  void SetFrequency(double hz, int sampleRate) noexcept { step_ = hz / sampleRate; }
  // real-time: the next sample, then the phase moves on.
  double Next() noexcept {
    const double value = std::cos(2.0 * std::numbers::pi * turns_);
    turns_ += step_;
    turns_ -= static_cast<double>(static_cast<long long>(turns_));
    return value;
  }
  double Turns() const noexcept { return turns_; }

 private:
  double turns_ = 0.0;
  double step_ = 0.0;
};

}  // namespace tarnvik
