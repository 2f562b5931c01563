#pragma once

#include <array>
#include <cstdint>

#include "received_characters.h"
#include "varicode_reader.h"

namespace tarnvik {

// The most likely bits of the QPSK convolutional code (constraint length 5) over a
// passage of carrier, as receivers decode it: Viterbi over the phase steps, in
// quarter turns of distance. A step that is no code's is still read as the bits it
// most likely was, never skipped. A bit is given out once kDepth steps have followed
// it, when all paths worth keeping agree on it; the end of a passage gives out the rest.
class QpskViterbi {
 public:
  static constexpr int kDepth = 32;

  // A new passage: the carrier that comes on could have been in any state.
  void Reset() noexcept;
  // One step (0..3 quarter turns, or kCarrierOnStep) read at `sample`. Returns whether
  // a bit came out, in `bit` and `bitSample`.
  bool Step(int step, std::uint64_t sample, bool& bit, std::uint64_t& bitSample) noexcept;
  // The passage ended: its remaining bits in order, oldest first; the number written.
  int Flush(std::array<bool, kDepth>& bits, std::array<std::uint64_t, kDepth>& samples) noexcept;

 private:
  static constexpr int kStates = 16;  // the four newest bits, newest in bit 0

  int Best() const noexcept;

  std::array<int, kStates> metric_{};
  std::array<std::array<std::uint8_t, kStates>, kDepth> from_{};  // each state's predecessor
  std::array<std::uint64_t, kDepth> samples_{};
  int newest_ = kDepth - 1;  // index of the newest step in the ring
  int held_ = 0;             // steps whose bits are not out yet
};

// Phase steps to characters, for BPSK (a kept phase is a 1 bit, a reversal a 0) or
// QPSK (through the code).
class PskDecoder {
 public:
  void Configure(bool qpsk) noexcept {
    qpsk_ = qpsk;
    Reset();
  }
  void Reset() noexcept;
  // One step (0..3 quarter turns, kCarrierOffStep, kCarrierOnStep) read at the boundary
  // `sample`; what it completes goes to `out`.
  void Step(int step, std::uint64_t sample, ReceivedCharacters& out) noexcept;
  // The end of the input: what the code still holds.
  void Finish(ReceivedCharacters& out) noexcept;

 private:
  void Bit(bool one, std::uint64_t sample, ReceivedCharacters& out) noexcept;
  void EndPassage(ReceivedCharacters& out) noexcept;

  bool qpsk_ = false;
  VaricodeReader reader_;
  QpskViterbi viterbi_;
};

}  // namespace tarnvik
