#include "noise.h"

#include "vector_clones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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
  double h[NoiseStage::kTaps];
  constexpr Taps() : h() {
    for (int k = 0; k < NoiseStage::kTaps; ++k) h[k] = kHalf[k <= 29 ? k : 58 - k];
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

// Each output adds its products newest input first, as a transversal filter does.
// Thirty-two outputs at a time stay in registers through all the taps: eight
// independent chains of additions keep the vector units busy.
TARNVIK_VECTOR_CLONES void FilterStretch(const double* input, int n, double* out) noexcept {
  constexpr int kLanes = 32;
  int i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    double sum[kLanes] = {};
    for (int k = 0; k < NoiseStage::kTaps; ++k) {
      const double h = kFilter.h[k];
      const double* x = input + i - k;
      for (int j = 0; j < kLanes; ++j) sum[j] += h * x[j];
    }
    for (int j = 0; j < kLanes; ++j) out[i + j] = sum[j];
  }
  for (; i < n; ++i) {
    double sum = 0.0;
    for (int k = 0; k < NoiseStage::kTaps; ++k) sum += kFilter.h[k] * input[i - k];
    out[i] = sum;
  }
}

}  // namespace

int NoiseRandom() noexcept {
  randomState = randomState * 214013u + 2531011u;
  return static_cast<int>((randomState >> 16) & 0x7FFF);
}

const double* NoiseFilterTaps() noexcept { return kFilter.h; }

void NoiseStage::AddFilteredNoise(int count, double* block, double signalGain,
                                   double noiseAmplitude) noexcept {
  double* const input = line_ + (kTaps - 1);
  double filtered[kStretch];
  for (int start = 0; start < count; start += kStretch) {
    const int n = std::min(kStretch, count - start);
    for (int i = 0; i < n; i += 2) {
      const GaussianPair g = DrawGaussianPair();
      input[i] = kFilterGain * noiseAmplitude * g.x;
      if (i + 1 < n) input[i + 1] = kFilterGain * noiseAmplitude * g.y;
    }
    FilterStretch(input, n, filtered);
    for (int i = 0; i < n; ++i) block[start + i] = signalGain * block[start + i] + filtered[i];
    std::memmove(line_, line_ + n, sizeof(double) * (kTaps - 1));
  }
}

void NoiseStage::AddNoise(int count, double* block, double signalGain, double noiseAmplitude,
                           int noiseFiltered) noexcept {
  if (noiseFiltered) {
    AddFilteredNoise(count, block, signalGain, noiseAmplitude);
    return;
  }
  for (int i = 0; i < count; i += 2) {
    const GaussianPair g = DrawGaussianPair();
    block[i] = signalGain * block[i] + noiseAmplitude * g.x;
    // The engine always passes an even count; an odd one must still not overrun.
    if (i + 1 < count) block[i + 1] = signalGain * block[i + 1] + noiseAmplitude * g.y;
  }
}

}  // namespace tarnvik
