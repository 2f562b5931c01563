#pragma once

namespace tarnvik {

// x + w + w + ... (n additions, each rounded as the processor rounds it), in a few
// steps per binade instead of n: inside one binade every addition rounds by the
// same amount, so a whole stretch of them is one integer multiply. The result is
// bit for bit that of the plain loop.
double RepeatedAdd(double x, double w, long n) noexcept;

}  // namespace tarnvik
