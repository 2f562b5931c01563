/*
 * Builds the amplitude profiles once per slot length and holds the modulator's transition table. A
 * symbol and the present state select two profiles and the next state; the profiles then give the
 * sine and cosine weights at each sub-step.
 */
#include "shaping.h"

#include <cmath>
#include <iterator>

namespace tarnvik {
namespace {

ProfileTable BuildProfiles(int n) {
  const double twoPi = 8.0 * std::atan(1.0);
  const double period = 2.0 * n;
  // Zeroes the entries from n up, which shorter slots leave unused.
  ProfileTable p{};
  for (int k = 0; k < n; ++k) {
    // Runs from 1 towards -1 without reaching it: for n = 64, k = 32 gives about 0, and -1 itself
    // falls on the next slot's k = 0.
    const double c = std::cos(twoPi * k / period);
    p[ONE][k] = 1.0;
    p[MINUS_ONE][k] = -1.0;
    p[ZERO][k] = 0.0;
    p[COS][k] = c;
    p[NEG_COS][k] = -c;
    // Written as the fast path mixes them from COS, so that both give the same bits.
    p[FALL][k] = 0.5 * c + 0.5;
    p[NEG_FALL][k] = -0.5 * c - 0.5;
    p[RISE][k] = -0.5 * c + 0.5;
  }
  return p;
}

// Tables keep the order of kSlotLengths, so one index serves both.
struct AllProfiles {
  ProfileTable tables[std::size(kSlotLengths)];
  AllProfiles() {
    for (std::size_t i = 0; i < std::size(kSlotLengths); ++i) tables[i] = BuildProfiles(kSlotLengths[i]);
  }
};

// clang-format off
constexpr Transition kTransitions[6][5] = {
    // from state 0             1                        2                           3                          4 (off)
    {{ONE, ONE, 0},       {MINUS_ONE, ONE, 1},     {MINUS_ONE, MINUS_ONE, 2}, {ONE, MINUS_ONE, 3},     {ZERO, ZERO, 4}},  // keep
    {{COS, ONE, 1},       {MINUS_ONE, COS, 2},     {NEG_COS, MINUS_ONE, 3},   {ONE, NEG_COS, 0},       {RISE, RISE, 0}},  // +90
    {{COS, COS, 2},       {NEG_COS, COS, 3},       {NEG_COS, NEG_COS, 0},     {COS, NEG_COS, 1},       {RISE, RISE, 0}},  // reversal
    {{ONE, COS, 3},       {NEG_COS, ONE, 0},       {MINUS_ONE, NEG_COS, 1},   {COS, MINUS_ONE, 2},     {RISE, RISE, 0}},  // -90
    {{FALL, FALL, 4},     {NEG_FALL, FALL, 4},     {NEG_FALL, NEG_FALL, 4},   {FALL, NEG_FALL, 4},     {ZERO, ZERO, 4}},  // off
    {{ONE, ONE, 0},       {NEG_COS, ONE, 0},       {NEG_COS, NEG_COS, 0},     {ONE, NEG_COS, 0},       {RISE, RISE, 0}},  // on
};
// clang-format on

}  // namespace

const ProfileTable& Profiles(int slotSubSteps) noexcept {
  // Built on the first call, which bears the cost of the cosines; later calls only search.
  static const AllProfiles all;
  for (std::size_t i = 0; i < std::size(kSlotLengths); ++i) {
    if (kSlotLengths[i] == slotSubSteps) return all.tables[i];
  }
  return all.tables[0];
}

// Neither index is checked. Symbol 1 in state 0 gives {COS, ONE, 1}: sine swings from 1 to -1,
// cosine holds.
const Transition& TransitionFor(int symbol, int state) { return kTransitions[symbol][state]; }

}  // namespace tarnvik
