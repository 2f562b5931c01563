#include "mfsk_decoder.h"

#include <array>

#include "signal/gray_code.h"
#include "signal/mfsk_shape.h"

namespace tarnvik {

MfskDeinterleaver::Bits MfskSoftBits(std::span<const double> energy) noexcept {
  MfskDeinterleaver::Bits bits{};
  double total = 0.0;
  for (std::size_t k = 0; k < energy.size() && k < MfskShape::kTones; ++k) {
    const int word = GrayCode(static_cast<int>(k));
    for (int j = 0; j < kMfskBitsPerSymbol; ++j) {
      const bool one = ((word >> (kMfskBitsPerSymbol - 1 - j)) & 1) != 0;
      bits[static_cast<std::size_t>(j)] += one ? energy[k] : -energy[k];
    }
    total += energy[k];
  }
  if (total > 0.0) {
    for (double& b : bits) b /= total;
  }
  return bits;
}

void MfskDecoder::Reset() noexcept {
  deinterleaver_.Reset();
  viterbi_.Reset();
  reader_.Reset();
}

void MfskDecoder::Symbol(std::span<const double> energy, std::uint64_t sample, ReceivedCharacters& out) noexcept {
  MfskDeinterleaver::Bits word{};
  if (deinterleaver_.Step(MfskSoftBits(energy), word)) Word(word, sample, out);
}

void MfskDecoder::Tone(int tone, std::uint64_t sample, ReceivedCharacters& out) noexcept {
  std::array<double, MfskShape::kTones> energy{};
  if (tone >= 0 && tone < MfskShape::kTones) energy[static_cast<std::size_t>(tone)] = 1.0;
  Symbol(energy, sample, out);
}

void MfskDecoder::Word(const MfskDeinterleaver::Bits& word, std::uint64_t sample, ReceivedCharacters& out) noexcept {
  // Two coded pairs a word; the transmitter's two leading zero bits make the first pair
  // one more zero of the preamble, so pairs always start on even positions.
  for (int pair = 0; pair < kMfskBitsPerSymbol; pair += 2) {
    bool bit = false;
    std::uint64_t bitSample = 0;
    if (viterbi_.Step(word[static_cast<std::size_t>(pair)], word[static_cast<std::size_t>(pair + 1)], sample, bit,
                      bitSample)) {
      Bit(bit, bitSample, out);
    }
  }
}

void MfskDecoder::Bit(bool one, std::uint64_t sample, ReceivedCharacters& out) noexcept {
  ReceivedCharacter c;
  if (reader_.Bit(one, sample, c) && c.byte != 0) out.Push(c);
}

void MfskDecoder::Finish(ReceivedCharacters& out) noexcept {
  std::array<bool, MfskViterbi::kDepth> bits{};
  std::array<std::uint64_t, MfskViterbi::kDepth> samples{};
  const int n = viterbi_.Flush(bits, samples);
  for (int i = 0; i < n; ++i) Bit(bits[static_cast<std::size_t>(i)], samples[static_cast<std::size_t>(i)], out);
  // A character ends only when the next begins: a last one still open is ended here.
  if (n > 0) Bit(true, samples[static_cast<std::size_t>(n - 1)], out);
  Reset();
}

}  // namespace tarnvik
