#pragma once

#include <complex>

namespace tarnvik {

// What one slot sent, read from the carrier states at its two boundaries: 0..3 quarter
// turns of phase, or one of these two.
inline constexpr int kCarrierOffStep = 4;  // the slot ends with the carrier off
inline constexpr int kCarrierOnStep = 5;   // the slot switches it on: no phase to read

// Reversals on both sides pull a steady state down to half the carrier (the raised
// cosines overlap). A carrier that falls into a boundary and rises out of it on the
// same phase still shows a quarter there, as its edges take whole slots: on is above
// three eighths, half way.
inline bool CarrierOn(std::complex<double> state, double carrierLevel) noexcept {
  return std::abs(state) > carrierLevel * 3 / 8;
}

int PhaseStep(std::complex<double> previous, std::complex<double> state, double carrierLevel) noexcept;

}  // namespace tarnvik
