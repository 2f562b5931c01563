#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

#include "slot_clock.h"

namespace tarnvik {

// The carrier at one slot boundary: its peak amplitude and phase against the tone.
struct SlotState {
  std::uint64_t sample = 0;  // the boundary: the first sample of the slot after it
  std::complex<double> value;
};

// Measures the carrier state at every slot boundary of the transmitter's clock: the
// samples are mixed down by the channel's tone and weighed with the raised cosine the
// modulator shapes its slots with, over the slots on either side of the boundary. A
// state is ready once the next boundary is known. Only the samples of the two slots
// around the pending boundary are kept, in a ring sized at set-up.
class SlotStateMeter {
 public:
  // Set-up (allocates). False for a rate, tone or slot length that is none.
  bool Configure(int sampleRate, double frequency, int slotSubSteps);
  // From the first sample again.
  void Reset() noexcept;

  // One sample; true with `out` when it completes the state of a boundary.
  bool Step(double sample, SlotState& out) noexcept {
    ring_[fed_ & mask_] = sample * mixer_;
    mixer_ *= turn_;
    ++fed_;
    // A recursive phasor drifts in magnitude over hours.
    if ((fed_ & 1023) == 0) mixer_ /= std::abs(mixer_);
    if (!clock_.Step()) return false;
    return Boundary(fed_, out);
  }

  // The end of the input: the state at the last boundary from the samples after it that
  // there are, its window on that side as long as the slot before it.
  bool Finish(SlotState& out) noexcept;

  std::uint64_t SamplesFed() const noexcept { return fed_; }
  int SlotSubSteps() const noexcept { return slotSubSteps_; }

 private:
  // The raised cosine 0.5 (1 + cos(pi o / length)) for o = 0..length, computed when a
  // slot of a new length first needs it. Slots take one of two lengths at a rate, so a
  // few tables serve for good.
  struct Window {
    int length = 0;
    std::vector<double> weights;
  };

  bool Boundary(std::uint64_t next, SlotState& out) noexcept;
  const Window& WindowFor(int length) noexcept;
  std::complex<double> StateAt(std::uint64_t end, int left, int right) noexcept;

  SlotClock clock_;
  int slotSubSteps_ = 0;
  int maxSlot_ = 0;
  std::complex<double> turn_ = 1.0;
  std::complex<double> mixer_ = 1.0;
  std::uint64_t fed_ = 0;
  std::vector<std::complex<double>> ring_{1};  // baseband, by sample index
  std::uint64_t mask_ = 0;
  bool pending_ = false;        // a boundary waits for the next one
  std::uint64_t previous_ = 0;  // the boundary before the pending one (0 at the start)
  std::uint64_t centre_ = 0;    // the pending boundary
  std::array<Window, 3> windows_;
  std::size_t nextWindow_ = 0;
};

}  // namespace tarnvik
