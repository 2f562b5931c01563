/*
 * Shapes on-off keying into smooth envelopes with a raised-cosine pulse. RttyStepResponse sums the
 * sampled pulse into the curve of one key change; RttyEnvelope then adds a shifted, signed copy of
 * that curve for each recent change, which spares it a convolution over the whole pulse at every
 * sample.
 */
#include "rtty_shaping.h"

#include <cmath>
#include <numbers>

namespace tarnvik {

int RttyPulseLength(int sampleRate) noexcept {
  return static_cast<int>(std::floor(sampleRate / kRttyBaud * 5.49));
}

double RttyPulseWidth(int sampleRate) noexcept { return sampleRate / (2.0 * kRttyBaud * 1.568); }

double RttyRaisedCosine(double t, double width) noexcept {
  const double x = t / width;
  const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
  const double denominator = 1.0 - 4.0 * x * x;
  // At |t| = T/2 both cos and the denominator vanish; the limit is pi/4.
  if (std::abs(denominator) < 1e-9) return sinc * std::numbers::pi / 4.0;
  return sinc * std::cos(std::numbers::pi * x) / denominator;
}

bool RttyStepResponse(int sampleRate, std::span<double> out) noexcept {
  const int length = RttyPulseLength(sampleRate);
  if (length <= 0 || out.size() != static_cast<std::size_t>(length)) return false;
  const double width = RttyPulseWidth(sampleRate);
  double total = 0.0;
  for (int k = 0; k < length; ++k) {
    // The integer half puts the peak on a sample: k = 483 for a length of 966.
    total += RttyRaisedCosine(k - length / 2, width);
    out[static_cast<std::size_t>(k)] = total;
  }
  for (double& v : out) v /= total;
  return true;
}

double RttyEnvelopeScale(std::span<const double> step) noexcept {
  double absolute = 0.0;
  double last = 0.0;
  for (const double v : step) {
    // Differences give back the pulse's own values. For steps -0.1, 1.1, 1.0 the sum is 0.1 + 1.2
    // + 0.1 = 1.4, so the scale is about 0.71.
    absolute += std::abs(v - last);
    last = v;
  }
  return absolute > 0.0 ? 1.0 / absolute : 1.0;
}

void RttyEnvelope::Configure(std::span<const double> step) noexcept {
  step_ = step;
  Reset();
}

void RttyEnvelope::Reset() noexcept {
  first_ = count_ = 0;
  settled_ = 0.0;
  keyed_ = false;
  now_ = 0;
}

double RttyEnvelope::Next(bool keyed) noexcept {
  const auto length = static_cast<std::int64_t>(step_.size());
  if (length == 0) return keyed ? 1.0 : 0.0;
  if (keyed != keyed_) {
    keyed_ = keyed;
    // In a full ring the new change would land on the oldest entry, so that one is first counted
    // as finished.
    if (count_ == kChanges) {
      settled_ += changes_[static_cast<std::size_t>(first_)].size;
      first_ = (first_ + 1) % kChanges;
      --count_;
    }
    changes_[static_cast<std::size_t>((first_ + count_) % kChanges)] = {now_, keyed ? 1.0 : -1.0};
    ++count_;
  }
  // At this age the step response has reached 1, so moving the change into settled_ keeps the
  // level, and the index below stays inside step_.
  while (count_ > 0 && now_ - changes_[static_cast<std::size_t>(first_)].at >= length - 1) {
    settled_ += changes_[static_cast<std::size_t>(first_)].size;
    first_ = (first_ + 1) % kChanges;
    --count_;
  }
  double value = settled_;
  for (int i = 0; i < count_; ++i) {
    const Change& c = changes_[static_cast<std::size_t>((first_ + i) % kChanges)];
    // Keyed on at sample 0 and off at 176, sample 300 gets step_[300] - step_[124].
    value += c.size * step_[static_cast<std::size_t>(now_ - c.at)];
  }
  ++now_;
  return value;
}

}  // namespace tarnvik
