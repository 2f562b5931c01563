/*
 * Makes an RSID burst in three steps: a number becomes a code word, a start time is booked, and
 * the word is played as a run of tones. RsidTurns keeps only the last start it gave out, so turns
 * follow the order of the calls. RsidBurst needs Start before Next, which then gives one sample
 * per call: silence for the lead, the tones, and silence again.
 */
#include "rsid.h"

#include <cmath>

namespace tarnvik {
namespace {

// Products in GF(16) with x^4 = x^3 + 1.
constexpr std::uint8_t Multiply(std::uint8_t a, std::uint8_t b) noexcept {
  std::uint8_t product = 0;
  for (int i = 0; i < 4; ++i) {
    // Adding in this field is XOR, so each set bit of b adds a copy of a shifted to that bit's
    // place.
    if (b & 1) product ^= a;
    b >>= 1;
    const bool carry = (a & 8) != 0;
    a = static_cast<std::uint8_t>((a << 1) & 15);
    if (carry) a ^= 0x9;  // x^4 -> x^3 + 1
  }
  return product;
}

static_assert(Multiply(2, 8) == 9 && Multiply(2, 12) == 1);

constexpr std::uint8_t kGenerator[] = {2, 4, 8, 9, 11, 15, 7, 14, 5, 10, 13, 3};

constexpr double kFadeSeconds = 0.004;

}  // namespace

RsidWord RsidCodeWord(int number) noexcept {
  RsidWord r{};
  r[0] = static_cast<std::uint8_t>((number >> 8) & 15);
  r[1] = static_cast<std::uint8_t>((number >> 4) & 15);
  r[2] = static_cast<std::uint8_t>(number & 15);
  for (const std::uint8_t g : kGenerator) {
    // Multiplies the polynomial in r by (x + g). Going down from the top keeps r[j - 1] at its old
    // value until it has been used.
    for (int j = kRsidSymbols - 1; j >= 1; --j) r[j] = r[j - 1] ^ Multiply(r[j], g);
    r[0] = Multiply(r[0], g);
  }
  return r;
}

void RsidTurns::Reset(int sampleRate) noexcept {
  gap_ = static_cast<std::int64_t>(std::ceil(kRsidMinimumGapSeconds * sampleRate));
  last_ = 0;
  any_ = false;
}

std::int64_t RsidTurns::Book(std::int64_t earliest) noexcept {
  std::int64_t start = earliest;
  // With the last start at 10000 and a gap of 4000, a request for 12000 gets 14000. The first
  // booking is never moved.
  if (any_ && start < last_ + gap_) start = last_ + gap_;
  last_ = start;
  any_ = true;
  return start;
}

void RsidBurst::Start(const RsidWord& word, double frequency, int sampleRate, double amplitude,
                      std::int64_t lead) noexcept {
  const double twoPi = 8.0 * std::atan(1.0);
  word_ = word;
  symbolSamples_ = RsidSymbolSamples(sampleRate);
  lead_ = lead < 0 ? 0 : lead;
  tonesEnd_ = lead_ + static_cast<std::int64_t>(kRsidSymbols) * symbolSamples_;
  end_ = tonesEnd_ + static_cast<std::int64_t>(kRsidSilentSymbols) * symbolSamples_;
  rampSamples_ = static_cast<int>(kFadeSeconds * sampleRate);
  // Next divides by this, so it must not be 0.
  if (rampSamples_ < 1) rampSamples_ = 1;
  for (int k = 0; k < kRsidTones; ++k) omega_[k] = twoPi * (frequency + RsidToneOffset(k)) / sampleRate;
  amplitude_ = amplitude;
  phase_ = 0.0;
  position_ = 0;
  active_ = true;
}

double RsidBurst::Next() noexcept {
  if (!active_) return 0.0;
  const std::int64_t at = position_++;
  // Turns inactive while the last sample is handed out, so a caller that checks after Next sees
  // the end at once.
  if (position_ >= end_) active_ = false;
  if (at < lead_ || at >= tonesEnd_) return 0.0;
  const std::int64_t inTones = at - lead_;
  if (inTones % symbolSamples_ == 0) {
    const double twoPi = 8.0 * std::atan(1.0);
    if (inTones > 0) {
      const double previous = omega_[word_[static_cast<std::size_t>(inTones / symbolSamples_ - 1)]];
      // The new tone takes up the phase where the old one ended, which avoids a jump in the wave;
      // the fresh sine and cosine also drop the rounding error of the rotation below.
      phase_ = std::fmod(phase_ + previous * symbolSamples_, twoPi);
    }
    const double omega = omega_[word_[static_cast<std::size_t>(inTones / symbolSamples_)]];
    re_ = std::cos(phase_);
    im_ = std::sin(phase_);
    stepRe_ = std::cos(omega);
    stepIm_ = std::sin(omega);
  }
  // Starts at phase 0, so the first sample is 0 and the tone grows from there.
  const double value = amplitude_ * im_;
  // Rotates by one sample's angle without calling sin or cos; im_ still needs the old re_, hence
  // the temporary.
  const double re = re_ * stepRe_ - im_ * stepIm_;
  im_ = re_ * stepIm_ + im_ * stepRe_;
  re_ = re;
  const std::int64_t fromEnd = tonesEnd_ - 1 - at;
  // Only the two ends of the whole tone run fade, not the symbol changes. At 8000 Hz the ramp is
  // 32 samples: weight 0 at the edge, 0.5 at sample 16.
  const std::int64_t edge = inTones < fromEnd ? inTones : fromEnd;
  if (edge >= rampSamples_) return value;
  const double pi = 4.0 * std::atan(1.0);
  return value * 0.5 * (1.0 - std::cos(pi * static_cast<double>(edge) / rampSamples_));
}

}  // namespace tarnvik
