#pragma once

#include <cstdint>
#include <vector>

#include "shaping.h"

namespace tarnvik {

// The runs `samples` can take in every slot length at once: a run per slot at the
// slowest rate (a sample per sub-step, so the most slots) and one more for the slot
// each end cuts.
constexpr int RunsFor(int samples) {
  int runs = 0;
  for (int n : kSlotLengths) runs += samples / n + 2;
  return runs;
}

// The sub-step clock of one run (up to a symbol boundary), worked out once, with the
// one profile shape every slot is built from (COS) read out per sample. The
// generators of an engine start together at one rate, so their clocks stay equal and
// they may share a schedule: the first channel of a block works its runs out, the
// other fifteen find them ready. A generator whose clock differs works out its own;
// so does one whose slot length differs, as the length is part of what a run is
// looked up by.
class SubStepSchedule {
 public:
  struct Run {
    int samples = 0;
    bool boundary = false;
    double endTime = 0.0;
    int endK = 0;
    const double* cosine = nullptr;  // COS at the sub-step of each sample
  };

  // With RunsFor(block) runs, sixteen channels in step find every run the first channel
  // of their length worked out, at every rate and whatever lengths they mix.
  static constexpr int kBlockRuns = RunsFor(8192);

  // A generator's private schedule needs one run only.
  bool Allocate(int sampleRate, int runs = kBlockRuns);
  bool Allocated() const noexcept { return capacity_ > 0; }
  // real-time
  const Run& Get(double time, int k, double inverseRate, int slotSubSteps, int limit) noexcept;
  // Runs worked out since Allocate: one per miss.
  long Computed() const noexcept { return computed_; }

 private:

  struct Entry {
    bool valid = false;
    double time = 0.0, inverseRate = 0.0;
    int k = 0;
    int slotSubSteps = 0;
    int limit = 0;
    Run run;
  };

  void Compute(int at, double time, int k, double inverseRate, int slotSubSteps, int limit) noexcept;

  int capacity_ = 0;
  int runs_ = 0;
  int next_ = 0;    // where the next hit is expected
  int oldest_ = 0;  // replaced by the next miss
  // The first run of the last misses in a row: where the next channel in step starts.
  int firstMissed_ = 0;
  bool missing_ = false;
  long computed_ = 0;
  std::vector<Entry> entries_;
  std::vector<double> cosine_;
};

// Every profile is, exactly, cosine * COS[k] + constant, each coefficient one of
// -1, -1/2, 0, 1/2 and 1 (the carrier's edges take the halves).
struct ProfileMix {
  double cosine, constant;
};
ProfileMix MixOf(Profile profile) noexcept;

// The fast oscillators of a channel: each sine is a phasor taken from the exact
// accumulated phase at the start of a run, times exp(i*n*omega) from a table. Runs
// never cross a symbol boundary, so the table spans one slot and the error never
// builds up. The phases themselves still accumulate exactly as the direct formula
// does (in closed form, bit for bit), which keeps the two paths together over hours.
class TableOscillators {
 public:
  // What a run advances: the three phases and the sub-step clock.
  struct Clock {
    double phase, phaseUp, phaseDown;
    double subStepTime;
    int k;
  };

  struct Slot {
    Profile sineProfile;
    Profile cosineProfile;
    double amplitude;
    double sideTone;  // 0: no side tones in this slot
    double inverseRate;
    int subSteps;  // the slot's length
  };

  TableOscillators() = default;
  TableOscillators(const TableOscillators&) = delete;
  TableOscillators& operator=(const TableOscillators&) = delete;

  // False when memory is short.
  bool Allocate(int sampleRate);
  bool Allocated() const noexcept { return length_ > 0; }
  // Engine thread, between blocks; null goes back to a schedule of its own.
  void ShareSchedule(SubStepSchedule* shared) noexcept {
    schedule_ = shared && shared->Allocated() ? shared : &own_;
  }
  // real-time: rebuilds the tables only when a frequency changed.
  void Tune(double omega, double omegaUp, double omegaDown) noexcept;

  // real-time: writes up to `count` samples, stopping after the sample whose clock
  // step wraps the sub-step index (a symbol boundary). Returns the samples written.
  int Run(Clock& clock, const Slot& slot, double* out, int count, bool& boundary) noexcept;
  // real-time: Run for a slot without carrier or side tones, whose samples are all
  // zero: the clock and the phases move on as Run moves them, nothing is written.
  int Skip(Clock& clock, const Slot& slot, int count, bool& boundary) noexcept;

 private:
  int Advance(Clock& clock, const Slot& slot, int limit, bool& boundary, const double*& cosine) noexcept;

  int length_ = 0;
  SubStepSchedule own_;
  SubStepSchedule* schedule_ = &own_;
  double omega_[3] = {};  // carrier, upper and lower side tone, per sample
  double tuned_[2] = {};  // what the tables were built for: carrier, tone offset
  // Planar cos/sin of n times the carrier step and of n times the tone offset.
  std::vector<double> cos_[2], sin_[2];
};

}  // namespace tarnvik
