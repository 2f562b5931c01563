#pragma once

namespace tarnvik {

// x + w + w + ... (n additions, each rounded as the processor rounds it), in a few
// steps per binade instead of n: inside one binade every addition rounds by the
// same amount, so a whole stretch of them is one integer multiply. The result is
// bit for bit that of the plain loop.
double RepeatedAdd(double x, double w, long n) noexcept;

// std::fmod(x, t) for t > 0, bit for bit (the remainder is always exact), in a third
// of the time for the few turns a phase makes in one slot.
double ReduceModulo(double x, double t) noexcept;

}  // namespace tarnvik
