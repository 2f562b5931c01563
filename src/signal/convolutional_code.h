#pragma once

#include <bit>
#include <cstdint>

namespace tarnvik {

// MFSK's code: constraint length 7, rate 1/2. The register holds the 7 newest data
// bits, the newest in bit 0; the taps are the NASA pair 133 and 171 (octal) with the
// newest bit as the most significant, written here the other way round.
inline constexpr unsigned kMfskTapsFirst = 0x6D;
inline constexpr unsigned kMfskTapsSecond = 0x4F;
inline constexpr int kMfskConstraint = 7;

// The two coded bits of a register: the first to send in bit 1, the second in bit 0.
constexpr int MfskCodedPair(unsigned reg) noexcept {
  return (std::popcount(reg & kMfskTapsFirst) & 1) << 1 | (std::popcount(reg & kMfskTapsSecond) & 1);
}

class ConvolutionalEncoder {
 public:
  void Reset() noexcept { reg_ = 0; }
  // One data bit in, two coded bits out (first in bit 1).
  int Encode(bool bit) noexcept {
    reg_ = ((reg_ << 1) | (bit ? 1u : 0u)) & 0x7Fu;
    return MfskCodedPair(reg_);
  }

 private:
  unsigned reg_ = 0;
};

}  // namespace tarnvik
