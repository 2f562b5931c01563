#pragma once

#include <array>
#include <cstdint>

#include "olivia_fec.h"
#include "olivia_shape.h"

namespace tarnvik {

// What an Olivia transmitter sends next, and for how long (samples at 8000 Hz) until
// the step after it begins.
struct OliviaStep {
  enum class Kind : std::uint8_t { kNone, kEdgeTone, kBurst, kSilence };
  Kind kind = Kind::kNone;
  // kBurst: the tone, 0 the lowest. kEdgeTone: 0 the low edge, 1 the high edge.
  int tone = 0;
  // kBurst: the hop, L/2; the burst itself sounds L, over the next burst's first half.
  int samples8k = 0;
};

// One passage of Olivia as a source of steps: the four edge tones, blocks of the text
// (m characters of 7 bits each, a byte above 127 as 127 and its low 7 bits, NUL where
// the text has nothing yet), the last burst's second half, the edge tones again, a
// little silence. Allocates nothing. The modulator calls Next() at the end of every
// step; whenever WantsInput() says so it first gives a byte, an idle or the end.
class OliviaPassage {
 public:
  void Configure(const OliviaShape& shape) noexcept;
  // real-time: a new passage.
  void Start() noexcept;
  // real-time: the block being put together has room and the passage has not been ended.
  bool WantsInput() const noexcept;
  // real-time: a byte of text; the byte for the echo, or -1 for DEL (127), which is
  // the escape and cannot go out as itself.
  int PutByte(std::uint8_t byte) noexcept;
  // real-time: nothing to send yet; the block goes out padded with NUL, which prints
  // nothing.
  void PutIdle() noexcept;
  // real-time: the text is over; the last block, padded, then the ending.
  void PutEnd() noexcept;
  bool Done() const noexcept;
  // real-time: the next step; kNone once done.
  OliviaStep Next() noexcept;

 private:
  enum class Part : std::uint8_t { kEdgeIn, kBlocks, kTail, kEdgeOut, kSilence, kDone };

  void Place(std::uint8_t c) noexcept;
  void Pad() noexcept;
  void NewBlock() noexcept;

  OliviaShape shape_ = kOlivia8_500;
  int m_ = 3;
  Part part_ = Part::kDone;
  int count_ = 0;  // steps of the part given
  std::array<std::uint8_t, 8> characters_{};
  int filled_ = 0;
  bool real_ = false;       // the block holds a character of the text
  bool sealed_ = false;     // the block is full and encoded, its symbols go out
  bool firstBlock_ = false;
  int pending_ = -1;        // the low half of an escaped byte, for the next place free
  bool ending_ = false;
  OliviaBlockWords words_{};
};

}  // namespace tarnvik
