#pragma once

#include <array>
#include <cstdint>

namespace tarnvik {

// MFSK's interleaver, ten cascaded 4x4 diagonal stages in closed form: bit position j
// (0 the most significant) of the word sent at n is position j of the word given at
// n - 10 j, zero before the first. A burst of noise over a few symbols so hits bits
// that the code sees far apart.
inline constexpr int kMfskBitsPerSymbol = 4;
inline constexpr int kMfskInterleaveDepth = 10;
// Symbols from the first bit of a word going out to its last.
inline constexpr int kMfskInterleaveSpan = kMfskInterleaveDepth * (kMfskBitsPerSymbol - 1);

class MfskInterleaver {
 public:
  void Reset() noexcept {
    words_.fill(0);
    newest_ = 0;
  }
  // real-time: one word in, the word to send out.
  int Interleave(int word) noexcept {
    newest_ = (newest_ + 1) % kHeld;
    words_[static_cast<std::size_t>(newest_)] = static_cast<std::uint8_t>(word);
    int out = 0;
    for (int j = 0; j < kMfskBitsPerSymbol; ++j) {
      const int bit = kMfskBitsPerSymbol - 1 - j;
      const int from = (newest_ - kMfskInterleaveDepth * j + kHeld) % kHeld;
      out |= words_[static_cast<std::size_t>(from)] & (1 << bit);
    }
    return out;
  }

 private:
  static constexpr int kHeld = kMfskInterleaveSpan + 1;
  std::array<std::uint8_t, kHeld> words_{};
  int newest_ = 0;
};

}  // namespace tarnvik
