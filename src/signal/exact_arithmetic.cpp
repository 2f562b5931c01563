#include "exact_arithmetic.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace tarnvik {
namespace {

constexpr std::uint64_t kImplicit = 1ull << 52;
constexpr std::uint64_t kTop = 1ull << 53;

int Exponent(double v) { return static_cast<int>((std::bit_cast<std::uint64_t>(v) >> 52) & 0x7FF) - 1023; }
std::uint64_t Mantissa(double v) { return (std::bit_cast<std::uint64_t>(v) & (kImplicit - 1)) | kImplicit; }

double FromMantissa(std::uint64_t mantissa, int exponent) {
  if (mantissa == kTop) {
    mantissa = kImplicit;
    ++exponent;
  }
  return std::bit_cast<double>((static_cast<std::uint64_t>(exponent + 1023) << 52) | (mantissa - kImplicit));
}

// floor(a / b) for a, b below 2^53, through the (pipelined) floating divider.
std::uint64_t Quotient(std::uint64_t a, std::uint64_t b) {
  auto q = static_cast<std::uint64_t>(static_cast<double>(a) / static_cast<double>(b));
  while (q * b > a) --q;
  while ((q + 1) * b <= a) ++q;
  return q;
}

// Both non-negative and normal, w > 0.
double RepeatedAddPositive(double x, double w, long n) noexcept {
  while (n > 0) {
    if (x < w) {  // x is off the grid of the sum's binade: one real addition
      x += w;
      --n;
      continue;
    }
    const int e = Exponent(x);
    const int shift = e - Exponent(w);
    const std::uint64_t mw = Mantissa(w);
    std::uint64_t low = 0, step = 0;
    bool tie = false;
    if (shift == 0) {
      low = step = mw;
    } else if (shift < 64) {
      low = mw >> shift;
      const std::uint64_t rest = mw & ((1ull << shift) - 1), half = 1ull << (shift - 1);
      tie = rest == half;  // rounds to even, which depends on x: added for real below
      step = low + (rest > half ? 1 : 0);
    }
    if (!tie) {
      if (step == 0) return x;  // w is below half an ulp of x: x never moves again
      std::uint64_t m = Mantissa(x);
      if (m + low < kTop) {
        const std::uint64_t take =
            std::min<std::uint64_t>(Quotient(kTop - 1 - low - m, step) + 1, static_cast<std::uint64_t>(n));
        x = FromMantissa(m + take * step, e);
        n -= static_cast<long>(take);
        if (n == 0) break;
      }
    }
    // A tie, or the addition that leaves the binade.
    x += w;
    --n;
  }
  return x;
}

}  // namespace

double RepeatedAdd(double x, double w, long n) noexcept {
  if (n <= 0) return x;
  if (!std::isfinite(x) || !std::isfinite(w) || std::abs(w) < DBL_MIN || w == 0.0) {
    for (; n > 0; --n) x += w;
    return x;
  }
  if (w < 0) {
    // Rounding to nearest is symmetric: run the mirror image once the signs agree.
    for (; n > 0 && x > 0; --n) x += w;
    return n > 0 ? -RepeatedAddPositive(-x, -w, n) : x;
  }
  for (; n > 0 && x < 0; --n) x += w;
  if (n > 0 && x < DBL_MIN) {  // zero or subnormal: step onto w's grid first
    x += w;
    --n;
  }
  return RepeatedAddPositive(x, w, n);
}

double ReduceModulo(double x, double t) noexcept {
  if (!std::isfinite(x) || !(t > 0) || std::abs(x) >= 0x1p40 * t) return std::fmod(x, t);
  if (std::abs(x) < t) return x;
  // The quotient can be off by one where x is close to a multiple of t; the remainder
  // of the right quotient is exactly representable, so one fused step gives it exactly.
  double q = std::trunc(x / t);
  double r = std::fma(-q, t, x);
  if (x > 0) {
    for (; r < 0; r = std::fma(-q, t, x)) q -= 1;
    for (; r >= t; r = std::fma(-q, t, x)) q += 1;
  } else {
    for (; r > 0; r = std::fma(-q, t, x)) q += 1;
    for (; r <= -t; r = std::fma(-q, t, x)) q -= 1;
  }
  return r == 0 ? std::copysign(0.0, x) : r;
}

}  // namespace tarnvik
