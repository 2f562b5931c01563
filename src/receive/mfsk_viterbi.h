#pragma once

#include <array>
#include <cstdint>

namespace tarnvik {

// Maximum-likelihood decoding of MFSK's convolutional code (constraint length 7, rate
// 1/2, convolutional_code.h) from soft coded bits, +1 a sure 1, -1 a sure 0, 0 nothing
// known. A bit is given out kDepth steps after it went in, traced back from the best
// path; the end of a passage gives out the rest. The encoder starts from zero, and so
// does the decoder. Allocates nothing.
class MfskViterbi {
 public:
  // Past five constraint lengths, where the surviving paths have long since merged.
  static constexpr int kDepth = 48;

  void Reset() noexcept;
  // real-time: one pair of coded bits (the first sent, the second) stamped `sample`;
  // true with `bit` and its stamp when a bit comes out.
  bool Step(double first, double second, std::uint64_t sample, bool& bit, std::uint64_t& bitSample) noexcept;
  // The passage ended: the bits still held, oldest first; the number written.
  int Flush(std::array<bool, kDepth>& bits, std::array<std::uint64_t, kDepth>& samples) noexcept;

 private:
  static constexpr int kStates = 64;  // the six newest bits, newest in bit 0

  int Best() const noexcept;

  std::array<double, kStates> metric_{};
  std::array<std::uint64_t, kDepth> from_{};  // per step, bit s: state s came from the older predecessor
  std::array<std::uint64_t, kDepth> samples_{};
  int newest_ = kDepth - 1;
  int held_ = 0;
};

}  // namespace tarnvik
