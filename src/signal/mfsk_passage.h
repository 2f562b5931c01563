#pragma once

#include <array>
#include <cstdint>

#include "convolutional_code.h"
#include "mfsk_interleaver.h"

namespace tarnvik {

// One passage of MFSK16 or MFSK32 as a source of tone numbers (0 the lowest), one per
// symbol: 35 zero bits of preamble, CR STX CR, the text, CR EOT CR, a 1 and 107 zero
// bits that carry the last character through the interleaver and the decoder, each byte
// in MFSK varicode through the code (convolutional_code.h), the interleaver
// (mfsk_interleaver.h) and the Gray mapping. Allocates nothing. The modulator calls
// NextTone() at every symbol boundary; whenever WantsInput() says so it first gives a
// byte, an idle or the end.
class MfskPassage {
 public:
  // real-time: a new passage, encoder and interleaver from zero, preamble and header
  // queued.
  void Start() noexcept;
  // real-time: less than a symbol's bits wait and the passage has not been ended.
  bool WantsInput() const noexcept;
  // real-time: a byte of text; every byte has a code, so it goes out as itself. -1, and
  // nothing taken, once the passage has been ended or when far more waits than asked for.
  int PutByte(std::uint8_t byte) noexcept;
  // real-time: nothing to send yet; NUL, a 1 and 32 zeros, which print nothing and
  // push what was sent through to the receiver's screen.
  void PutIdle() noexcept;
  // real-time: the text is over; trailer and flush. Coded bits that do not fill a
  // symbol are dropped.
  void PutEnd() noexcept;
  bool Done() const noexcept;
  // real-time: the next symbol's tone; -1 once done.
  int NextTone() noexcept;

 private:
  bool Room(int dataBits) const noexcept;
  void DataBit(bool bit) noexcept;
  void Character(std::uint8_t byte) noexcept;
  void Zeros(int count) noexcept;

  // Coded bits waiting, oldest first. A caller that puts only when asked keeps fewer
  // than a symbol's bits plus the end's 2 x (27 + 108); the rest is room for one that
  // puts a few bytes ahead.
  static constexpr int kRing = 1024;
  std::array<std::uint8_t, kRing> bits_{};
  int first_ = 0;
  int count_ = 0;
  ConvolutionalEncoder encoder_;
  MfskInterleaver interleaver_;
  bool ending_ = false;
  bool done_ = true;
};

}  // namespace tarnvik
