#pragma once

#include <array>
#include <cstdint>

namespace tarnvik {

// Amplitude profiles over the sub-steps of a symbol slot. A phase change moves the
// weights along cos(pi k / N) within the slot; the carrier falls and rises over the
// whole slot on the same raised cosine, (1 +/- cos(pi k / N)) / 2, so that switching
// it spreads no further from the carrier than a phase change does.
enum Profile : std::uint8_t { ONE, MINUS_ONE, ZERO, COS, NEG_COS, FALL, NEG_FALL, RISE, kProfileCount };

inline constexpr double kSubStepSeconds = 0.000125;  // 1/8000 s at every sample rate
inline constexpr int kSubStepsPerSecond = 8000;

// The slot lengths there are profiles for, in sub-steps: 32, 16 and 8 ms. A slot is
// never longer than the first.
inline constexpr int kSlotLengths[] = {256, 128, 64};
inline constexpr int kMaxSlotSubSteps = kSlotLengths[0];

constexpr bool SlotLengthSupported(int subSteps) noexcept {
  for (int n : kSlotLengths) {
    if (n == subSteps) return true;
  }
  return false;
}

// One sample of the symbol clock: the sub-step time accumulates the sample period and
// moves k on by at most one sub-step. True when k has just wrapped to 0 (a symbol
// boundary).
inline bool StepSubStepClock(double& time, int& k, double inverseRate, int slotSubSteps) noexcept {
  time += inverseRate;
  if (time < kSubStepSeconds) return false;
  time -= kSubStepSeconds;
  if (++k < slotSubSteps) return false;
  k = 0;
  return true;
}

// A slot of N sub-steps uses the first N entries of each profile.
using ProfileTable = std::array<std::array<double, kMaxSlotSubSteps>, kProfileCount>;

// The profiles for a slot of a supported length (the longest for any other).
const ProfileTable& Profiles(int slotSubSteps = kMaxSlotSubSteps) noexcept;

// Modulator states: the (sine, cosine) weights held at the end of a slot.
inline constexpr int kStateOff = 4;

struct Transition {
  Profile sine;
  Profile cosine;
  std::uint8_t next;
};

// Indexed by symbol code (0..5), then by present state (0..4).
const Transition& TransitionFor(int symbol, int state);

}  // namespace tarnvik
