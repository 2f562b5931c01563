/*
 * Bounds the operator's settings and derives the values that follow from them, each function on
 * its own: some change the struct in place, the others only return a value.
 */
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
  if (aligned) return 0.0;
  const double pi = 4.0 * std::atan(1.0);
  // Channel 6 gives 2.25 pi, reduced to 0.25 pi.
  return std::fmod(pi * channel * channel / 16.0, 2.0 * pi);
}

}  // namespace tarnvik
