#pragma once

#include <array>
#include <cstdint>

namespace tarnvik {

// Amplitude profiles over the 256 sub-steps of a symbol slot. A phase change moves
// the weights along a cosine within the slot; the carrier falls off in the first
// half of a slot and rises in the second.
enum Profile : std::uint8_t { ONE, MINUS_ONE, ZERO, COS, NEG_COS, FALL, NEG_FALL, RISE, kProfileCount };

inline constexpr int kSubStepsPerSlot = 256;
inline constexpr double kSubStepSeconds = 0.000125;  // 1/8000 s at every sample rate

// One sample of the symbol clock: the sub-step time accumulates the sample period and
// moves k on by at most one sub-step. True when k has just wrapped to 0 (a symbol
// boundary).
inline bool StepSubStepClock(double& time, std::uint8_t& k, double inverseRate) noexcept {
  time += inverseRate;
  if (time < kSubStepSeconds) return false;
  time -= kSubStepSeconds;
  return ++k == 0;
}

using ProfileTable = std::array<std::array<double, kSubStepsPerSlot>, kProfileCount>;

const ProfileTable& Profiles();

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
