#include "rtty_passage.h"

namespace tarnvik {

void RttyPassage::Start() noexcept {
  encoder_.Reset();
  first_ = count_ = bit_ = 0;
  leadIn_ = true;
  ending_ = tail_ = done_ = false;
  Queue(kIta2Letters);
  Queue(kIta2Letters);
}

void RttyPassage::Queue(std::uint8_t code) noexcept {
  if (count_ == static_cast<int>(codes_.size())) return;  // the callers never put more than a character's
  codes_[static_cast<std::size_t>((first_ + count_) % static_cast<int>(codes_.size()))] = code;
  ++count_;
  encoder_.Sent(code);
}

bool RttyPassage::WantsInput() const noexcept { return !done_ && !ending_ && count_ == 0; }

int RttyPassage::PutByte(std::uint8_t byte) noexcept {
  // A character takes at most three codes: a shift, CR before LF, itself.
  if (done_ || ending_ || count_ > static_cast<int>(codes_.size()) - 3) return -1;
  const Ita2Codes out = encoder_.Encode(byte);
  // Encode already moved the shift on; queue without moving it again.
  for (int i = 0; i < out.count; ++i) {
    codes_[static_cast<std::size_t>((first_ + count_) % static_cast<int>(codes_.size()))] =
        out.codes[static_cast<std::size_t>(i)];
    ++count_;
  }
  return out.echo;
}

void RttyPassage::PutIdle() noexcept {
  if (!done_ && !ending_) Queue(kIta2Letters);
}

void RttyPassage::PutEnd() noexcept {
  // Without room (a caller that put far more than asked) the end waits for the next call.
  if (done_ || ending_ || count_ > static_cast<int>(codes_.size()) - 2) return;
  Queue(kIta2CarriageReturn);
  Queue(kIta2LineFeed);
  ending_ = true;
}

bool RttyPassage::Done() const noexcept { return done_; }

RttyStretch RttyPassage::Next() noexcept {
  if (done_) return {};
  if (leadIn_) {
    leadIn_ = false;
    return {RttyKey::kMark, kRttyLeadInSamples8k};
  }
  // A caller that gave nothing when asked gets the idle it would have given.
  if (count_ == 0 && !ending_) PutIdle();
  if (count_ == 0) {
    if (tail_) {
      done_ = true;
      return {};
    }
    tail_ = true;
    return {RttyKey::kOff, kRttyTailSamples8k};
  }
  const std::uint8_t code = codes_[static_cast<std::size_t>(first_)];
  const int bit = bit_++;
  if (bit == 6) {
    bit_ = 0;
    first_ = (first_ + 1) % static_cast<int>(codes_.size());
    --count_;
    return {RttyKey::kMark, kRttyStopSamples8k};
  }
  if (bit == 0) return {RttyKey::kSpace, kRttyBitSamples8k};
  return {(code >> (bit - 1)) & 1 ? RttyKey::kMark : RttyKey::kSpace, kRttyBitSamples8k};
}

}  // namespace tarnvik
