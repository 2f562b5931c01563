#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "received_characters.h"
#include "signal/olivia_fec.h"
#include "signal/olivia_shape.h"

namespace tarnvik {

// Soft bits of a block, per symbol and bit position of the word: +1 a sure 1, -1 a sure 0.
using OliviaSoftBlock = std::array<std::array<double, 4>, kOliviaBlockSymbols>;

// A block's m characters from its soft bits: each character's 64 chips descrambled and
// correlated with every Walsh vector at once (a fast Hadamard transform); the strongest
// gives the low six bits, its sign the seventh. A chip or two wrong changes nothing.
// real-time
void OliviaDecodeBlock(const OliviaSoftBlock& soft, int bitsPerSymbol, std::span<std::uint8_t> characters) noexcept;

// The soft bits of one symbol's word from its tones' energies. Olivia sends the Gray
// code of the word.
std::array<double, 4> OliviaSoftBits(std::span<const double> energy, int bitsPerSymbol) noexcept;

// Olivia symbols to text: 64 symbols a block, counted from the first data symbol; the
// escape 127 joins with the next character into a byte above 127; NUL, the padding,
// prints nothing. Allocates nothing.
class OliviaDecoder {
 public:
  void Configure(const OliviaShape& shape) noexcept {
    m_ = shape.BitsPerSymbol();
    Reset();
  }
  void Reset() noexcept {
    count_ = 0;
    escaped_ = false;
  }
  // real-time: one symbol's energy at each tone (0 the lowest), read at `sample`.
  void Symbol(std::span<const double> energy, std::uint64_t sample, ReceivedCharacters& out) noexcept;
  // real-time: a symbol known only as its tone.
  void Tone(int tone, std::uint64_t sample, ReceivedCharacters& out) noexcept;

 private:
  int m_ = 3;
  int count_ = 0;
  bool escaped_ = false;
  OliviaSoftBlock soft_{};
};

}  // namespace tarnvik
