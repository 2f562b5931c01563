#pragma once

#include <cstdint>
#include <span>

#include "mfsk_deinterleaver.h"
#include "mfsk_varicode_reader.h"
#include "mfsk_viterbi.h"
#include "received_characters.h"

namespace tarnvik {

// MFSK16/32 symbols to text: tone energies (or a tone) to soft bits through the Gray
// mapping, the deinterleaver, the Viterbi decoder, the varicode reader. Symbols are
// counted from the passage's first (the encoder's start); NUL, the idle, prints nothing;
// the frame's CR STX CR and CR EOT CR come out as the characters they are.
// Allocates nothing.
class MfskDecoder {
 public:
  void Reset() noexcept;
  // real-time: one symbol's energy at each of the 16 tones (0 the lowest), read at
  // `sample`; what it completes goes to `out`.
  void Symbol(std::span<const double> energy, std::uint64_t sample, ReceivedCharacters& out) noexcept;
  // real-time: a symbol known only as its tone.
  void Tone(int tone, std::uint64_t sample, ReceivedCharacters& out) noexcept;
  // The end of the input: what the decoder still holds.
  void Finish(ReceivedCharacters& out) noexcept;

 private:
  void Word(const MfskDeinterleaver::Bits& word, std::uint64_t sample, ReceivedCharacters& out) noexcept;
  void Bit(bool one, std::uint64_t sample, ReceivedCharacters& out) noexcept;

  MfskDeinterleaver deinterleaver_;
  MfskViterbi viterbi_;
  MfskVaricodeReader reader_;
};

// The soft bits of a symbol's word from its tones' energies: position 0 the most
// significant, +1 for certain 1, -1 for certain 0. MFSK sends the tone whose Gray code
// is the word.
MfskDeinterleaver::Bits MfskSoftBits(std::span<const double> energy) noexcept;

}  // namespace tarnvik
