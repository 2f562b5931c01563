#pragma once

#include <cstdint>

#include "received_characters.h"

namespace tarnvik {

// Decoded MFSK bits to characters (signal/mfsk_varicode.h): a character ends where a 1
// follows two 0 bits or more, so it is known when the next one begins. Codes that are
// no character's (the idle's 1 and 32 zeros, the flush, noise) print nothing.
class MfskVaricodeReader {
 public:
  void Reset() noexcept { length_ = 0; }
  // One bit stamped `sample`; true with `out` when it ends a character.
  bool Bit(bool one, std::uint64_t sample, ReceivedCharacter& out) noexcept;

 private:
  std::uint32_t code_ = 0;
  int length_ = 0;  // bits since the character began, held at a bound
  int zeros_ = 0;   // 0 bits in a row at its end
};

}  // namespace tarnvik
