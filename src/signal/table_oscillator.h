#pragma once

#include <cstdint>
#include <vector>

namespace tarnvik {

// The sub-step clock of one run (up to a symbol boundary), worked out once. The
// generators of an engine start together at one rate, so their clocks stay equal and
// they may share a schedule: the first channel of a block works its runs out, the
// other fifteen find them ready. A generator whose clock differs just works out its own.
class SubStepSchedule {
 public:
  struct Run {
    int samples = 0;
    bool boundary = false;
    double endTime = 0.0;
    std::uint8_t endK = 0;
    int pieces = 0;              // sub-steps, whole or cut by the run's ends
    const std::uint8_t* pieceK;  // sub-step index of each piece
    const std::uint16_t* pieceLength;
  };

  bool Allocate(int sampleRate);
  // real-time
  const Run& Get(double time, std::uint8_t k, double inverseRate, int limit) noexcept;

 private:
  // More than the runs of one block at any rate the schedule serves.
  static constexpr int kEntries = 64;
  static constexpr int kMaxPieces = 258;

  struct Entry {
    bool valid = false;
    double time = 0.0, inverseRate = 0.0;
    std::uint8_t k = 0;
    int limit = 0;
    Run run;
  };

  void Compute(Entry& entry, double time, std::uint8_t k, double inverseRate, int limit) noexcept;

  int capacity_ = 0;
  int next_ = 0;    // where the next hit is expected
  int oldest_ = 0;  // replaced by the next miss
  std::vector<Entry> entries_;
  std::vector<std::uint8_t> pieceK_;
  std::vector<std::uint16_t> pieceLength_;
};

// The fast oscillators of a channel: each sine is a phasor taken from the exact
// accumulated phase at the start of a run, times exp(i*n*omega) from a table. Runs
// never cross a symbol boundary, so the table spans one slot and the error never
// builds up. The phases themselves still accumulate sample by sample exactly as the
// direct formula does (in closed form, bit for bit), which keeps the two paths
// together over hours.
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

  TableOscillators() = default;
  TableOscillators(const TableOscillators&) = delete;
  TableOscillators& operator=(const TableOscillators&) = delete;

  // False when memory is short.
  bool Allocate(int sampleRate);
  // Engine thread, between blocks; null goes back to a schedule of its own.
  void ShareSchedule(SubStepSchedule* shared) noexcept { schedule_ = shared ? shared : &own_; }
  bool Allocated() const noexcept { return length_ > 0; }
  // real-time: rebuilds the tables only when a frequency changed.
  void Tune(double omega, double omegaUp, double omegaDown) noexcept;

  // real-time: writes up to `count` samples, stopping after the sample whose clock
  // step wraps the sub-step index (a symbol boundary). Returns the samples written.
  int Run(Clock& clock, const Slot& slot, double* out, int count, bool& boundary) noexcept;

 private:
  int Advance(Clock& clock, const Slot& slot, int limit, bool& boundary, const double*& sineWeight,
              const double*& cosineWeight) noexcept;

  int length_ = 0;
  int maxPiece_ = 1;  // samples in the longest sub-step
  SubStepSchedule own_;
  SubStepSchedule* schedule_ = &own_;
  double omega_[3] = {};
  // Planar cos/sin tables for the carrier and the two side tones.
  std::vector<double> cos_[3], sin_[3];
  // Per-sample profile weights of the current run.
  std::vector<double> sineWeight_, cosineWeight_;
};

}  // namespace tarnvik
