/*
 * Classifies a slot by comparing two carrier states, checking that both are on before it trusts
 * their phase.
 */
#include "phase_steps.h"

#include <cmath>
#include <numbers>

namespace tarnvik {

int PhaseStep(std::complex<double> previous, std::complex<double> state, double carrierLevel) noexcept {
  if (!CarrierOn(state, carrierLevel)) return kCarrierOffStep;
  if (!CarrierOn(previous, carrierLevel)) return kCarrierOnStep;
  const double step = std::arg(state * std::conj(previous));
  const long quarter = std::lround(step / (std::numbers::pi / 2));
  // Folds negative turns into 0..3: -1 becomes 3, and -2 becomes 2.
  return static_cast<int>(((quarter % 4) + 4) % 4);
}

}  // namespace tarnvik
