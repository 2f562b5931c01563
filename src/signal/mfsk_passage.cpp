#include "mfsk_passage.h"

#include "gray_code.h"
#include "mfsk_varicode.h"

namespace tarnvik {
namespace {

constexpr int kPreambleBits = 35;
constexpr int kIdleZeros = 32;
constexpr int kFlushZeros = 107;
constexpr std::uint8_t kStartOfText = 0x02;
constexpr std::uint8_t kEndOfTransmission = 0x04;

}  // namespace

void MfskPassage::Start() noexcept {
  encoder_.Reset();
  interleaver_.Reset();
  first_ = count_ = 0;
  ending_ = done_ = false;
  // Two zero coded bits ahead of the first real one, as the common transmitter leaves
  // them from clearing its interleaver: the tones are then the same as its own, symbol
  // for symbol.
  bits_[0] = bits_[1] = 0;
  count_ = 2;
  Zeros(kPreambleBits);
  for (const std::uint8_t c : {std::uint8_t{'\r'}, kStartOfText, std::uint8_t{'\r'}}) Character(c);
}

void MfskPassage::DataBit(bool bit) noexcept {
  const int pair = encoder_.Encode(bit);
  if (count_ + 2 > kRing) return;  // cannot happen: every caller checks Room first
  bits_[static_cast<std::size_t>((first_ + count_) % kRing)] = static_cast<std::uint8_t>(pair >> 1);
  bits_[static_cast<std::size_t>((first_ + count_ + 1) % kRing)] = static_cast<std::uint8_t>(pair & 1);
  count_ += 2;
}

void MfskPassage::Character(std::uint8_t byte) noexcept {
  const std::uint16_t code = MfskVaricode()[byte];
  for (int bit = MfskVaricodeLength(code); bit-- > 0;) DataBit(((code >> bit) & 1u) != 0);
}

void MfskPassage::Zeros(int count) noexcept {
  for (int i = 0; i < count; ++i) DataBit(false);
}

bool MfskPassage::WantsInput() const noexcept { return !done_ && !ending_ && count_ < kMfskBitsPerSymbol; }

bool MfskPassage::Room(int dataBits) const noexcept { return count_ + 2 * dataBits <= kRing; }

int MfskPassage::PutByte(std::uint8_t byte) noexcept {
  if (done_ || ending_ || !Room(kMfskVaricodeMaxLength)) return -1;
  Character(byte);
  return byte;
}

void MfskPassage::PutIdle() noexcept {
  if (done_ || ending_ || !Room(kMfskVaricodeMaxLength + 1 + kIdleZeros)) return;
  Character(0);
  DataBit(true);
  Zeros(kIdleZeros);
}

void MfskPassage::PutEnd() noexcept {
  // Without room (a caller that put far more than asked) the end waits for the next call.
  if (done_ || ending_ || !Room(3 * kMfskVaricodeMaxLength + 1 + kFlushZeros)) return;
  for (const std::uint8_t c : {std::uint8_t{'\r'}, kEndOfTransmission, std::uint8_t{'\r'}}) Character(c);
  DataBit(true);
  Zeros(kFlushZeros);
  ending_ = true;
}

bool MfskPassage::Done() const noexcept { return done_ || (ending_ && count_ < kMfskBitsPerSymbol); }

int MfskPassage::NextTone() noexcept {
  if (done_) return -1;
  // A caller that gave nothing when asked gets the idle it would have given.
  if (count_ < kMfskBitsPerSymbol && !ending_) PutIdle();
  if (count_ < kMfskBitsPerSymbol) {
    done_ = true;
    return -1;
  }
  int word = 0;
  for (int i = 0; i < kMfskBitsPerSymbol; ++i) {
    word = word << 1 | bits_[static_cast<std::size_t>(first_)];
    first_ = (first_ + 1) % kRing;
  }
  count_ -= kMfskBitsPerSymbol;
  return GrayDecode(interleaver_.Interleave(word));
}

}  // namespace tarnvik
