#pragma once

#include <cstdint>

#include "received_characters.h"

namespace tarnvik {

// Bits to characters: a code ends at the first two 0 bits in a row. Decoded against
// the transmitter's own varicode table.
class VaricodeReader {
 public:
  // One bit, read at `sample`; true with `out` when it ends a character.
  bool Bit(bool one, std::uint64_t sample, ReceivedCharacter& out) noexcept;
  // Drops a character begun: the carrier went, or a step no bit makes came.
  void Reset() noexcept { length_ = 0; }

 private:
  std::uint32_t bits_ = 0;  // the newest in bit 0
  int length_ = 0;          // bits since the character began, held at a bound
};

}  // namespace tarnvik
