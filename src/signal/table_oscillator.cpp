#include "table_oscillator.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace tarnvik {
namespace {

constexpr double kSubStep = 0.000125;

// The two synthesis kernels, built for AVX2 as well where the processor has it. No
// fused multiply-add is contracted (ISO mode), so every build gives the same samples.
// ThreadSanitizer's runtime is not up yet when the clone resolvers run, so it gets one.
#if defined(__SANITIZE_THREAD__)
#define TARNVIK_VECTOR_CLONES
#else
#define TARNVIK_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif

TARNVIK_VECTOR_CLONES
void Carrier(double* __restrict out, int n, double a, double sb, double cb, const double* __restrict c0,
             const double* __restrict s0, const double* __restrict sw, const double* __restrict cw) {
  for (int j = 0; j < n; ++j) {
    out[j] = a * (sw[j] * (sb * c0[j] + cb * s0[j]) + cw[j] * (cb * c0[j] - sb * s0[j]));
  }
}

struct Tone {
  double s, c;
  const double* __restrict cosTable;
  const double* __restrict sinTable;
};

TARNVIK_VECTOR_CLONES
void CarrierAndSideTones(double* __restrict out, int n, double a, double sb, double cb,
                         const double* __restrict c0, const double* __restrict s0, const double* __restrict sw,
                         const double* __restrict cw, double tone, Tone up, Tone down) {
  const double* __restrict c1 = up.cosTable;
  const double* __restrict s1 = up.sinTable;
  const double* __restrict c2 = down.cosTable;
  const double* __restrict s2 = down.sinTable;
  for (int j = 0; j < n; ++j) {
    out[j] = a * (sw[j] * (sb * c0[j] + cb * s0[j]) + cw[j] * (cb * c0[j] - sb * s0[j])) +
             tone * (up.s * c1[j] + up.c * s1[j]) + tone * (down.s * c2[j] + down.c * s2[j]);
  }
}

}  // namespace

bool TableOscillators::Allocate(int sampleRate) {
  // A slot lasts 256 sub-steps of at most ceil(rate / 8000) samples each.
  const int length = 256 * ((sampleRate + 7999) / 8000) + 2;
  try {
    for (int t = 0; t < 3; ++t) {
      cos_[t].assign(length, 0.0);
      sin_[t].assign(length, 0.0);
      omega_[t] = std::nan("");
    }
    sineWeight_.assign(length, 0.0);
    cosineWeight_.assign(length, 0.0);
  } catch (const std::bad_alloc&) {
    length_ = 0;
    return false;
  }
  length_ = length;
  // Clock steps that cannot end a sub-step begun with t below one step:
  // (free_ + 1) steps stay short of it.
  const double inverse = 1.0 / sampleRate;
  free_ = 0;
  while ((free_ + 2) * inverse < kSubStep * (1.0 - 1e-9)) ++free_;
  return true;
}

void TableOscillators::Tune(double omega, double omegaUp, double omegaDown) noexcept {
  const double omegas[3] = {omega, omegaUp, omegaDown};
  for (int t = 0; t < 3 && length_ > 0; ++t) {
    if (omegas[t] == omega_[t]) continue;
    for (int n = 0; n < length_; ++n) {
      cos_[t][n] = std::cos(n * omegas[t]);
      sin_[t][n] = std::sin(n * omegas[t]);
    }
    omega_[t] = omegas[t];
  }
}

// The serial part: phases, the sub-step clock and the profile weight of every sample.
int TableOscillators::Advance(Clock& c, const Slot& slot, int limit, bool& boundary) noexcept {
  double phase = c.phase, phaseUp = c.phaseUp, phaseDown = c.phaseDown, t = c.subStepTime;
  std::uint8_t k = c.k;
  const double w0 = omega_[0], w1 = omega_[1], w2 = omega_[2];
  const double inverseRate = slot.inverseRate;
  const double* sineProfile = slot.sineProfile;
  const double* cosineProfile = slot.cosineProfile;
  double* __restrict sw = sineWeight_.data();
  double* __restrict cw = cosineWeight_.data();
  int n = 0;
  boundary = false;
  if (inverseRate == kSubStep && t == 0.0) {
    // 8000 Hz: every sample is one sub-step and the clock stays exactly at 0.
    n = std::min(limit, 256 - k);
    for (int j = 0; j < n; ++j) {
      phase += w0;
      phaseUp += w1;
      phaseDown += w2;
      sw[j] = sineProfile[k + j];
      cw[j] = cosineProfile[k + j];
    }
    k = static_cast<std::uint8_t>(k + n);
    boundary = n > 0 && k == 0;
  } else {
    // One sample with the clock step checked; true when it ends a sub-step.
    auto checkedStep = [&] {
      phase += w0;
      phaseUp += w1;
      phaseDown += w2;
      sw[n] = sineProfile[k];
      cw[n] = cosineProfile[k];
      ++n;
      t += inverseRate;
      if (t < kSubStep) return false;
      t -= kSubStep;
      if (++k == 0) boundary = true;
      return true;
    };
    // Finish the sub-step in progress, so the loop below starts with t below one step.
    while (n < limit && !checkedStep()) {
    }
    // A sub-step then spans `free_` samples whose clock step cannot reach it, and one
    // or two more. Taking the last one by selection instead of a branch keeps the
    // irregular 5-or-6 pattern of 44100 Hz away from the branch predictor.
    const int span = free_ + 2;
    while (!boundary && n + span <= limit) {
      const double ws = sineProfile[k], wc = cosineProfile[k];
      for (int j = 0; j < span; ++j) {
        sw[n + j] = ws;
        cw[n + j] = wc;
      }
      for (int j = 0; j <= free_; ++j) {
        phase += w0;
        phaseUp += w1;
        phaseDown += w2;
        t += inverseRate;
      }
      const bool early = t >= kSubStep;
      const double t2 = t + inverseRate;
      const double p0 = phase + w0, p1 = phaseUp + w1, p2 = phaseDown + w2;
      t = early ? t : t2;
      phase = early ? phase : p0;
      phaseUp = early ? phaseUp : p1;
      phaseDown = early ? phaseDown : p2;
      n += early ? span - 1 : span;
      if (t < kSubStep) break;  // never at the four rates; the checked steps finish it
      t -= kSubStep;
      if (++k == 0) boundary = true;
    }
    while (!boundary && n < limit) checkedStep();
  }
  c = Clock{phase, phaseUp, phaseDown, t, k};
  return n;
}

int TableOscillators::Run(Clock& clock, const Slot& slot, double* out, int count, bool& boundary) noexcept {
  const double cb = std::cos(clock.phase), sb = std::sin(clock.phase);
  double cu = 0.0, su = 0.0, cd = 0.0, sd = 0.0;
  if (slot.sideTone != 0.0) {
    cu = std::cos(clock.phaseUp);
    su = std::sin(clock.phaseUp);
    cd = std::cos(clock.phaseDown);
    sd = std::sin(clock.phaseDown);
  }
  const int n = Advance(clock, slot, std::min(count, length_ - 1), boundary);

  // The parallel part: sample j sits j + 1 steps after the phases read above.
  if (slot.sideTone == 0.0) {
    Carrier(out, n, slot.amplitude, sb, cb, cos_[0].data() + 1, sin_[0].data() + 1, sineWeight_.data(),
            cosineWeight_.data());
  } else {
    CarrierAndSideTones(out, n, slot.amplitude, sb, cb, cos_[0].data() + 1, sin_[0].data() + 1,
                        sineWeight_.data(), cosineWeight_.data(), slot.sideTone,
                        Tone{su, cu, cos_[1].data() + 1, sin_[1].data() + 1},
                        Tone{sd, cd, cos_[2].data() + 1, sin_[2].data() + 1});
  }
  return n;
}

}  // namespace tarnvik
