#include "rtty_decoder.h"

#include <cmath>

#include "signal/rtty_passage.h"
#include "signal/sample_timing.h"

namespace tarnvik {

void RttyFramer::Configure(int sampleRate) noexcept {
  bitSamples_ = static_cast<double>(kRttyBitSamples8k) * sampleRate / kModeClockRate;
  Reset();
}

void RttyFramer::Reset() noexcept {
  markSeen_ = inCharacter_ = false;
  since_ = 0;
  bit_ = 0;
  code_ = 0;
}

bool RttyFramer::Step(int decision, std::uint8_t& code) noexcept {
  if (!inCharacter_) {
    if (decision == kMark) markSeen_ = true;
    if (decision != kSpace || !markSeen_) return false;
    inCharacter_ = true;
    since_ = 0;
    bit_ = 0;
    code_ = 0;
    return false;
  }
  ++since_;
  // The detector's decision changes half a bit after the keying, so reading at
  // start + (bit + 0.5) bit-times takes each decision over exactly one bit.
  const auto at = static_cast<std::int64_t>(std::lround((bit_ + 0.5) * bitSamples_));
  if (since_ < at) return false;
  const int bit = bit_++;
  if (bit == 0) {
    if (decision != kSpace) inCharacter_ = false;  // a glitch, no start bit
    return false;
  }
  if (bit <= 5) {
    if (decision == kMark) code_ |= static_cast<std::uint8_t>(1u << (bit - 1));
    return false;
  }
  inCharacter_ = false;
  markSeen_ = decision == kMark;
  if (decision != kMark) return false;  // no stop: a framing error, nothing printed
  code = code_;
  return true;
}

void RttyDecoder::Step(int decision, std::uint64_t sample, ReceivedCharacters& out) noexcept {
  std::uint8_t code = 0;
  if (!framer_.Step(decision, code)) return;
  const int c = reader_.Code(code);
  if (c >= 0) out.Push({sample, static_cast<std::uint8_t>(c), true});
}

}  // namespace tarnvik
