#include "noise.h"

#include <cmath>
#include <cstdint>

namespace tarnvik {
namespace {

// Band-pass for 8000 Hz: flat from 400 to 3200 Hz; symmetric around tap 29.
constexpr double kHalf[30] = {
    0.0015461946,  0.00096844503, 0.003185104,   -0.00045313707, 0.0040178359, -0.0010694961,
    0.0046038332,  -0.0012170725, 0.0022920463,  -3.5363822e-17, -0.0033438091, 0.0022776352,
    -0.012046394,  0.0039531812,  -0.021553635,  0.00201261,     -0.028298385, -0.0070138471,
    -0.02851387,   -0.025490301,  -0.019959804,  -0.053128174,   -0.0032769397, -0.086207816,
    0.017691961,   -0.11813811,   0.036951781,   -0.14135815,    0.048464111,  0.85015276};

struct Taps {
  double h[CGenerators::kTaps];
  constexpr Taps() : h() {
    for (int k = 0; k < CGenerators::kTaps; ++k) h[k] = kHalf[k <= 29 ? k : 58 - k];
  }
};
constexpr Taps kFilter;

// Filtered noise is scaled up so that it has the power of white noise (sum h^2 = 0.826).
constexpr double kFilterGain = 1.1;

thread_local std::uint32_t randomState = 1;

struct GaussianPair {
  double x, y;
};

// Marsaglia's polar method on the thread's random generator.
GaussianPair DrawGaussianPair() noexcept {
  double x, y, s;
  do {
    x = 1.0 - 2.0 * NoiseRandom() / 32767.0;
    y = 1.0 - 2.0 * NoiseRandom() / 32767.0;
    s = x * x + y * y;
  } while (s >= 1.0 || s == 0.0);
  const double f = std::sqrt(-2.0 * std::log(s) / s);
  return {f * x, f * y};
}

}  // namespace

int NoiseRandom() noexcept {
  randomState = randomState * 214013u + 2531011u;
  return static_cast<int>((randomState >> 16) & 0x7FFF);
}

double CGenerators::Filter(double value) noexcept {
  delay_[writeIndex_] = value;
  delay_[writeIndex_ + kTaps] = value;
  const double* newest = delay_ + writeIndex_;
  double sum = 0.0;
  for (int k = 0; k < kTaps; ++k) sum += kFilter.h[k] * newest[k];
  writeIndex_ = writeIndex_ == 0 ? kTaps - 1 : writeIndex_ - 1;
  return sum;
}

void CGenerators::AddNoise(int count, double* block, double signalGain, double noiseAmplitude,
                           int noiseFiltered) noexcept {
  auto noise = [&](double normal) {
    return noiseFiltered ? Filter(kFilterGain * noiseAmplitude * normal) : noiseAmplitude * normal;
  };
  for (int i = 0; i < count; i += 2) {
    const GaussianPair g = DrawGaussianPair();
    block[i] = signalGain * block[i] + noise(g.x);
    // The engine always passes an even count; an odd one must still not overrun.
    if (i + 1 < count) block[i + 1] = signalGain * block[i + 1] + noise(g.y);
  }
}

}  // namespace tarnvik
