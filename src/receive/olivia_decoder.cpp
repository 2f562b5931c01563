/*
 * Decodes Olivia symbols into text in two stages. Each symbol's tone energies are reduced to soft
 * bits and kept as one row of the block; the symbol that fills the block has all rows decoded
 * together. A symbol known only as a tone takes the same path, with all its energy on that tone.
 */
#include "olivia_decoder.h"

#include <cmath>

#include "signal/gray_code.h"

namespace tarnvik {

void OliviaDecodeBlock(const OliviaSoftBlock& soft, int bitsPerSymbol, std::span<std::uint8_t> characters) noexcept {
  const int m = bitsPerSymbol;
  for (int i = 0; i < m && i < static_cast<int>(characters.size()); ++i) {
    std::array<double, kOliviaBlockSymbols> chips{};
    // Each character takes a different bit of every symbol, one position up each time: with m = 3,
    // character 1 reads bits 1, 2, 0, 1 and so on.
    for (int t = 0; t < kOliviaBlockSymbols; ++t) {
      // A 1 bit is a negative chip; the scrambler's 1s flip it back.
      double chip = -soft[static_cast<std::size_t>(t)][static_cast<std::size_t>((i + t) % m)];
      if ((kOliviaScrambler >> ((t + kOliviaScramblerStep * i) % 64)) & 1u) chip = -chip;
      chips[static_cast<std::size_t>(t)] = chip;
    }
    // In-place butterflies: after six passes chips[c] holds the correlation with row c of the
    // Hadamard matrix.
    for (std::size_t half = 1; half < chips.size(); half <<= 1) {
      for (std::size_t j = 0; j < chips.size(); j += 2 * half) {
        for (std::size_t k = j; k < j + half; ++k) {
          const double a = chips[k];
          const double b = chips[k + half];
          chips[k] = a + b;
          chips[k + half] = a - b;
        }
      }
    }
    std::size_t best = 0;
    for (std::size_t c = 1; c < chips.size(); ++c) {
      if (std::abs(chips[c]) > std::abs(chips[best])) best = c;
    }
    // The Walsh vector of c is (-1)^popcount(c) times row c of the Hadamard matrix.
    const bool negative = (chips[best] < 0.0) != ((std::popcount(static_cast<unsigned>(best)) & 1) != 0);
    // best stays below 64, so bit 6 is free for the sign. A peak of +64 at index 1, which has one
    // bit set, gives 65; -64 there gives 1.
    characters[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(best | (negative ? 64u : 0u));
  }
}

std::array<double, 4> OliviaSoftBits(std::span<const double> energy, int bitsPerSymbol) noexcept {
  std::array<double, 4> bits{};
  double total = 0.0;
  const std::size_t tones = std::size_t{1} << bitsPerSymbol;
  for (std::size_t g = 0; g < energy.size() && g < tones; ++g) {
    const int word = GrayDecode(static_cast<int>(g));
    for (int j = 0; j < bitsPerSymbol && j < 4; ++j) {
      bits[static_cast<std::size_t>(j)] += ((word >> j) & 1) ? energy[g] : -energy[g];
    }
    total += energy[g];
  }
  // A silent symbol keeps its bits at 0, which favours neither value and avoids dividing by zero.
  if (total > 0.0) {
    for (double& b : bits) b /= total;
  }
  return bits;
}

void OliviaDecoder::Symbol(std::span<const double> energy, std::uint64_t sample, ReceivedCharacters& out) noexcept {
  soft_[static_cast<std::size_t>(count_)] = OliviaSoftBits(energy, m_);
  if (++count_ < kOliviaBlockSymbols) return;
  count_ = 0;
  std::array<std::uint8_t, 4> characters{};
  OliviaDecodeBlock(soft_, m_, std::span<std::uint8_t>(characters.data(), static_cast<std::size_t>(m_)));
  for (int i = 0; i < m_; ++i) {
    const std::uint8_t c = characters[static_cast<std::size_t>(i)];
    // escaped_ outlives the block, so an escape in the last place joins with the next block's
    // first character. After it even 0 and 127 are data: they become 128 and 255.
    if (escaped_) {
      escaped_ = false;
      out.Push({sample, static_cast<std::uint8_t>(c | 128u), true});
    } else if (c == 127) {
      escaped_ = true;
    } else if (c != 0) {
      out.Push({sample, c, true});
    }
  }
}

void OliviaDecoder::Tone(int tone, std::uint64_t sample, ReceivedCharacters& out) noexcept {
  std::array<double, 16> energy{};
  // A tone out of range leaves no energy, but the symbol still counts, which keeps the block
  // aligned.
  if (tone >= 0 && tone < (1 << m_)) energy[static_cast<std::size_t>(tone)] = 1.0;
  Symbol(std::span<const double>(energy.data(), std::size_t{1} << m_), sample, out);
}

}  // namespace tarnvik
