/*
 * Correlates incoming samples with a set of tones over timed windows and reports each window's
 * energies and its strongest tone. Configure fixes the layout and the per-sample rotations, then
 * Step opens a window when its sample comes, adds to those that are open and fills the reading as
 * one closes. The two functions at the end turn a mode's shape into such a layout.
 */
#include "tone_detector.h"

#include <cmath>
#include <numbers>

#include "signal/sample_timing.h"

namespace tarnvik {

bool ToneDetector::Configure(int sampleRate, std::span<const double> toneHz, int window8k, int hop8k,
                             std::int64_t start8k, bool hann) noexcept {
  // With a window of at most two hops, no more than two are open at once. A refused layout leaves
  // the earlier set-up in force.
  if (sampleRate <= 0 || toneHz.empty() || toneHz.size() > static_cast<std::size_t>(ToneReading::kMaxTones) ||
      hop8k <= 0 || window8k < hop8k || window8k > 2 * hop8k || start8k < 0) {
    return false;
  }
  for (const double hz : toneHz) {
    // Written as a negation so that a NaN frequency is refused too.
    if (!(hz > 0.0) || hz >= sampleRate / 2.0) return false;
  }
  rate_ = sampleRate;
  tones_ = static_cast<int>(toneHz.size());
  for (int k = 0; k < tones_; ++k) {
    rotation_[static_cast<std::size_t>(k)] =
        std::polar(1.0, -2.0 * std::numbers::pi * toneHz[static_cast<std::size_t>(k)] / sampleRate);
  }
  window8k_ = window8k;
  hop8k_ = hop8k;
  start8k_ = start8k;
  hann_ = hann;
  Reset();
  return true;
}

void ToneDetector::Reset() noexcept {
  for (Window& w : windows_) w.open = false;
  now_ = 0;
  symbol_ = 0;
  nextOpen_ = SampleAt(start8k_, rate_);
}

void ToneDetector::Open(Window& w) noexcept {
  const std::int64_t at8k = start8k_ + symbol_ * hop8k_;
  w.open = true;
  w.first = now_;
  w.end = SampleAt(at8k + window8k_, rate_);
  w.hannStep = 2.0 * std::numbers::pi / static_cast<double>(w.end - w.first);
  w.phasor.fill({1.0, 0.0});
  w.sum.fill({});
  ++symbol_;
  // Worked out from the symbol count, not added to the last opening, so rounding does not build
  // up.
  nextOpen_ = SampleAt(start8k_ + symbol_ * hop8k_, rate_);
}

bool ToneDetector::Step(double x, ToneReading& out) noexcept {
  if (tones_ == 0) return false;
  // Symbols alternate between the two windows; the one reused opened two hops ago and has closed
  // by now.
  if (now_ == nextOpen_) Open(windows_[static_cast<std::size_t>(symbol_ % 2)]);
  bool closed = false;
  for (Window& w : windows_) {
    if (!w.open) continue;
    // The half sample makes the weights symmetrical: a window of 4 gets about 0.15, 0.85, 0.85,
    // 0.15.
    const double weight =
        hann_ ? 0.5 - 0.5 * std::cos(w.hannStep * (static_cast<double>(now_ - w.first) + 0.5)) : 1.0;
    const double v = x * weight;
    for (int k = 0; k < tones_; ++k) {
      const auto i = static_cast<std::size_t>(k);
      w.sum[i] += v * w.phasor[i];
      w.phasor[i] *= rotation_[i];
    }
    if (now_ + 1 < w.end) continue;
    // Only one window can close at a sample: ends are a hop apart.
    w.open = false;
    closed = true;
    out.sample = static_cast<std::uint64_t>(now_ + 1);
    out.tones = tones_;
    out.tone = 0;
    for (int k = 0; k < tones_; ++k) {
      const auto i = static_cast<std::size_t>(k);
      out.energy[i] = std::norm(w.sum[i]);
      // A tie keeps the lower tone, so silence reads as tone 0.
      if (out.energy[i] > out.energy[static_cast<std::size_t>(out.tone)]) out.tone = k;
    }
  }
  ++now_;
  return closed;
}

bool ConfigureForMfsk(ToneDetector& detector, const MfskShape& shape, int sampleRate, double centre,
                      std::int64_t start8k) noexcept {
  std::array<double, MfskShape::kTones> hz{};
  for (int k = 0; k < MfskShape::kTones; ++k) hz[static_cast<std::size_t>(k)] = shape.ToneHz(centre, k);
  return detector.Configure(sampleRate, hz, shape.symbolSamples8k, shape.symbolSamples8k, start8k, false);
}

bool ConfigureForOlivia(ToneDetector& detector, const OliviaShape& shape, int sampleRate, double centre,
                        std::int64_t start8k) noexcept {
  // Checked here because the loop below would overrun the array before Configure could refuse.
  if (shape.tones > ToneReading::kMaxTones) return false;
  std::array<double, ToneReading::kMaxTones> hz{};
  for (int g = 0; g < shape.tones; ++g) hz[static_cast<std::size_t>(g)] = shape.ToneHz(centre, g);
  return detector.Configure(sampleRate, std::span<const double>(hz.data(), static_cast<std::size_t>(shape.tones)),
                            shape.BurstSamples8k(), shape.HopSamples8k(), start8k, true);
}

}  // namespace tarnvik
