/*
 * Turns a block's characters into 64 symbol words by OR-ing in negative chips, so the words must
 * start at zero.
 */
#include "olivia_fec.h"

namespace tarnvik {

void OliviaEncodeBlock(std::span<const std::uint8_t> characters, OliviaBlockWords& words) noexcept {
  const int m = static_cast<int>(characters.size());
  words.fill(0);
  for (int i = 0; i < m; ++i) {
    const int c = characters[static_cast<std::size_t>(i)] & 127;
    for (int t = 0; t < kOliviaBlockSymbols; ++t) {
      // The m characters never share a bit within a symbol: with m = 3, chip 2 of character 2
      // takes bit 1.
      if (OliviaChipNegative(c, i, t)) words[static_cast<std::size_t>(t)] |= static_cast<std::uint8_t>(1u << ((i + t) % m));
    }
  }
}

}  // namespace tarnvik
