#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <span>

#include "gray_code.h"
#include "olivia_shape.h"

namespace tarnvik {

// Olivia's code: each of a block's characters (7 bits) is a 64-chip Walsh vector, spread
// over the block's 64 symbols, one bit of each symbol per character.
inline constexpr std::uint64_t kOliviaScrambler = 0xE257E6D0291574ECull;
// The scrambler starts this many chips further on for each character of a block.
inline constexpr int kOliviaScramblerStep = 13;

// True where chip t of the character `c` (7 bits) in place `i` of a block is negative:
// the inverse Hadamard transform of +1 (-1 when bit 6 is set) at position c & 63, then
// negated where the scrambler has a 1.
constexpr bool OliviaChipNegative(int c, int i, int t) noexcept {
  const bool walsh = (((c >> 6) ^ std::popcount(static_cast<unsigned>(c & 63 & ~t))) & 1) != 0;
  const bool flip = ((kOliviaScrambler >> ((t + kOliviaScramblerStep * i) % 64)) & 1u) != 0;
  return walsh != flip;
}

// A block's words, one per symbol: bit (i + t) mod m of word t is chip t of character i.
using OliviaBlockWords = std::array<std::uint8_t, kOliviaBlockSymbols>;

// `characters` holds a block's m characters (bits per symbol), each taken as 7 bits.
// real-time
void OliviaEncodeBlock(std::span<const std::uint8_t> characters, OliviaBlockWords& words) noexcept;

// The tone of a word: its Gray code (the opposite direction to MFSK's mapping).
constexpr int OliviaTone(int word) noexcept { return GrayCode(word); }

}  // namespace tarnvik
