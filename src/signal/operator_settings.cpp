#include "operator_settings.h"

#include <algorithm>
#include <cmath>

namespace tarnvik {

void ApplyGain(OperatorSettings& settings) {
  settings.snrDb = std::clamp(settings.snrDb, kMinSnrDb, kMaxSnrDb);
  const double ratio = std::pow(10.0, settings.snrDb / 20.0);
  // The weaker side comes down from full scale: 20 dB gives noise 473.9, -20 dB gives signal
  // 473.9.
  if (settings.snrDb >= 0.0) {
    settings.signalGain = kFullScale;
    settings.noiseAmplitude = kFullScale / ratio;
  } else {
    settings.noiseAmplitude = kFullScale;
    settings.signalGain = kFullScale * ratio;
  }
}

void ApplySideTone(OperatorSettings& settings) {
  settings.sideToneAmplitude = 1e-3 * 0.7954031117397454;
}

void BoundDrift(OperatorSettings& settings) {
  settings.driftRate = std::clamp(settings.driftRate, 0, kMaxDriftRate);
  // Signed arithmetic: a base frequency below 10 Hz leaves no room to drift at all.
  const std::int64_t base = settings.baseFrequency;
  const std::int64_t top = static_cast<std::int64_t>(settings.sampleRate) * 45 / 100;
  std::int64_t range = settings.driftRange;
  // At 8000 Hz and base 1000 there is room for 2600 above and 990 below, so 990 wins.
  range = std::min(range, top - base);
  range = std::min(range, base - 10);
  range = std::max<std::int64_t>(range, 0);
  settings.driftRange = static_cast<int>(range);
}

double BoundDrive(double db) noexcept {
  // NaN alone differs from itself, and clamp would pass it on.
  if (!(db == db)) return 0.0;
  return std::round(std::clamp(db, kMinDriveDb, 0.0) * 2.0) / 2.0;
}

double CarrierPhaseOffset(int channel, bool aligned) noexcept {
  // Sixteen channels on one symbol clock reverse together, so their idle mix is a
  // comb of carriers under one raised-cosine envelope, which alone is 3 dB of crest
  // factor; no choice of phases takes that away. These minimise the peak of what is
  // left for the default plan (1000 Hz + 100 Hz steps, BPSK31 reversals with their
  // side tones), found by search: 6.6 dB at every rate, where pi*j*j/16, chosen for
  // steady carriers, gives 7.8 dB at 8000 Hz and 8.5 dB at 44100 Hz.
  static constexpr double kOffsets[kChannelCount] = {0.000, 1.810, 6.212, 2.199, 5.870, 2.113, 3.277, 4.356,
                                                     1.829, 2.228, 2.480, 1.217, 5.228, 4.438, 1.403, 0.739};
  if (aligned || channel < 0 || channel >= kChannelCount) return 0.0;
  return kOffsets[channel];
}

}  // namespace tarnvik
