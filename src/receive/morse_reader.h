#pragma once

#include <cstdint>

#include "received_characters.h"

namespace tarnvik {

// Morse from the key state at every slot boundary, `statesPerSlot` boundaries to a
// Morse slot. A dot keys two slots, a dash six; three slots up part elements, eight
// characters, eighteen words. Each run is read against the half-way lengths, as an
// edge moves it by a state or so. Decoded against the transmitter's own Morse table.
class MorseReader {
 public:
  void Configure(int statesPerSlot) noexcept;
  void Reset() noexcept;
  // The key state read at the boundary `sample`; what it completes goes to `out`.
  void Key(bool down, std::uint64_t sample, ReceivedCharacters& out) noexcept;
  // The end of the input: the character keyed last.
  void Finish(ReceivedCharacters& out) noexcept;

 private:
  void Element() noexcept;
  void Flush(ReceivedCharacters& out) noexcept;

  int perSlot_ = 1;
  std::uint64_t dashAbove_ = 4;    // key-down states
  std::uint64_t characterAt_ = 6;  // key-up states that end a character
  std::uint64_t wordAt_ = 14;      // and a word
  bool started_ = false;
  bool down_ = false;
  std::uint64_t run_ = 0;
  std::uint16_t code_ = 0;  // elements as the Morse table holds them, two bits each from the top
  int elements_ = 0;
  std::uint64_t lastUp_ = 0;  // where the last element ended
  std::uint64_t lastSample_ = 0;
  bool anyText_ = false;
  bool lastWasSpace_ = false;
};

}  // namespace tarnvik
