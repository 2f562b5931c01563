#pragma once

#include "signal/shaping.h"

namespace tarnvik {

// The transmitter's slot clock, counted again on the receiving side. Every generator
// of the station counts sub-steps of 1/8000 s in the same doubles from its first
// sample, so a receiver that counts the same way from the same sample finds every slot
// boundary to the sample at any rate, with no timing to recover. That holds for the
// station's own output; a stranger's signal would need a timing loop.
class SlotClock {
 public:
  void Configure(int sampleRate, int slotSubSteps) noexcept {
    inverseRate_ = 1.0 / sampleRate;
    slotSubSteps_ = slotSubSteps;
    Reset();
  }
  void Reset() noexcept {
    time_ = 0.0;
    k_ = 0;
  }
  // One sample: true when the sample after it starts a slot.
  bool Step() noexcept { return StepSubStepClock(time_, k_, inverseRate_, slotSubSteps_); }

  // Samples a slot of this length takes at most, with a sample to spare for the
  // rounding of the clock.
  static int MaxSlotSamples(int sampleRate, int slotSubSteps) noexcept {
    return static_cast<int>(static_cast<long long>(slotSubSteps) * sampleRate / kSubStepsPerSecond) + 2;
  }

 private:
  double inverseRate_ = 1.0 / kSubStepsPerSecond;
  double time_ = 0.0;
  int k_ = 0;
  int slotSubSteps_ = kMaxSlotSubSteps;
};

}  // namespace tarnvik
