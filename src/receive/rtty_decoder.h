#pragma once

#include <cstdint>

#include "ita2_reader.h"
#include "received_characters.h"

namespace tarnvik {

// Start-stop framing of RTTY from a mark/space decision at every sample: a change from
// mark to space starts a character, each bit is read one bit-time further on, the stop
// must be mark. The timing comes from each start bit, so it needs no clock from the
// transmitter and does not mind the shaped keying's delay. Decisions come from a
// detector that integrates over a bit (fsk_discriminator.h): one that changes half a bit
// after the keying, which the reading points allow for.
class RttyFramer {
 public:
  // +1 mark, -1 space, 0 neither (no signal).
  enum Decision : int { kSpace = -1, kNeither = 0, kMark = 1 };

  void Configure(int sampleRate) noexcept;
  void Reset() noexcept;
  // real-time: one sample's decision; true with the code of a character it completes.
  bool Step(int decision, std::uint8_t& code) noexcept;

 private:
  double bitSamples_ = 176.0;
  bool markSeen_ = false;  // a start needs mark before it
  bool inCharacter_ = false;
  std::int64_t since_ = 0;  // samples since the start was seen
  int bit_ = 0;             // the next reading: 0 start, 1..5 data, 6 stop
  std::uint8_t code_ = 0;
};

// The decisions to text: framing, then ITA2 with unshift on space. Characters are
// stamped with the sample of their stop bit's reading.
class RttyDecoder {
 public:
  void Configure(int sampleRate) noexcept {
    framer_.Configure(sampleRate);
    Reset();
  }
  void Reset() noexcept {
    framer_.Reset();
    reader_.Reset();
  }
  // real-time
  void Step(int decision, std::uint64_t sample, ReceivedCharacters& out) noexcept;

 private:
  RttyFramer framer_;
  Ita2Reader reader_;
};

}  // namespace tarnvik
