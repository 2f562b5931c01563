#pragma once

#include <array>

#include "signal/mfsk_interleaver.h"

namespace tarnvik {

// The inverse of MfskInterleaver on soft bits: position j of a received symbol belongs
// to the word sent 10 j symbols earlier, so position j waits 30 - 10 j symbols and the
// word comes out whole, 30 symbols after its first bit. Allocates nothing.
class MfskDeinterleaver {
 public:
  using Bits = std::array<double, kMfskBitsPerSymbol>;  // position 0 the most significant

  void Reset() noexcept {
    held_.fill({});
    newest_ = 0;
    seen_ = 0;
  }
  // real-time: one symbol's soft bits in; true with `word` once a word sent is complete
  // (from the 31st symbol on).
  bool Step(const Bits& symbol, Bits& word) noexcept {
    newest_ = (newest_ + 1) % kHeld;
    held_[static_cast<std::size_t>(newest_)] = symbol;
    if (seen_ < kMfskInterleaveSpan) {
      ++seen_;
      return false;
    }
    for (int j = 0; j < kMfskBitsPerSymbol; ++j) {
      const int from = (newest_ - (kMfskInterleaveSpan - kMfskInterleaveDepth * j) + kHeld) % kHeld;
      word[static_cast<std::size_t>(j)] = held_[static_cast<std::size_t>(from)][static_cast<std::size_t>(j)];
    }
    return true;
  }

 private:
  static constexpr int kHeld = kMfskInterleaveSpan + 1;
  std::array<Bits, kHeld> held_{};
  int newest_ = 0;
  int seen_ = 0;
};

}  // namespace tarnvik
