/*
 * Turns text bytes into 5-bit ITA2 codes, and single codes back into characters. The two tables
 * indexed by code are inverted at compile time into one indexed by byte, which the encoder
 * consults for each byte. Its own codes and those sent besides the text go through the same state
 * update, so a code sent without being reported there can leave the next character in the wrong
 * shift.
 */
#include "ita2.h"

namespace tarnvik {
namespace {

// Index by code. 0 stands for NUL in the first entry and for "no character" elsewhere.
constexpr std::array<char, 32> kLetters = {'\0', 'E', '\n', 'A', ' ', 'S', 'I', 'U', '\r', 'D', 'R',
                                           'J',  'N', 'F',  'C', 'K', 'T', 'Z', 'L', 'W',  'H', 'Y',
                                           'P',  'Q', 'O',  'B', 'G', 0,   'M', 'X', 'V',  0};
constexpr std::array<char, 32> kFigures = {'\0', '3', '\n', '-', ' ', '\a', '8', '7', '\r', '$', '4',
                                           '\'', ',', '!',  ':', '(', '5',  '"', ')', '2',  '#', '6',
                                           '0',  '1', '9',  '?', '&', 0,    '.', '/', ';',  0};

enum Place : std::uint8_t { kNone, kInLetters, kInFigures, kInBoth };

struct Where {
  Place place = kNone;
  std::uint8_t code = 0;
};

constexpr std::array<Where, 256> BuildPlaces() {
  std::array<Where, 256> places{};
  for (std::uint8_t code = 0; code < 32; ++code) {
    // Both tables hold 0 here, so without the skip a shift code would replace NUL's entry.
    if (code == kIta2Figures || code == kIta2Letters) continue;
    const auto letter = static_cast<unsigned char>(kLetters[code]);
    const auto figure = static_cast<unsigned char>(kFigures[code]);
    if (letter == figure) {
      places[letter] = {kInBoth, code};
    } else {
      places[letter] = {kInLetters, code};
      places[figure] = {kInFigures, code};
    }
  }
  return places;
}

constexpr std::array<Where, 256> kPlaces = BuildPlaces();

static_assert(kPlaces['A'].code == 0x03 && kPlaces['-'].place == kInFigures && kPlaces[' '].place == kInBoth);

}  // namespace

int Ita2Character(std::uint8_t code, Ita2Shift shift) noexcept {
  // Keeps the index inside the 32-entry tables: 0x23 reads as 0x03, 'A' or '-'.
  code &= 0x1F;
  if (code == kIta2Figures || code == kIta2Letters) return -1;
  return static_cast<unsigned char>(shift == Ita2Shift::kLetters ? kLetters[code] : kFigures[code]);
}

void Ita2Encoder::Reset() noexcept {
  shift_ = Ita2Shift::kLetters;
  spaceSinceShift_ = false;
  afterReturn_ = false;
}

void Ita2Encoder::Sent(std::uint8_t code) noexcept {
  if (code == kIta2Letters || code == kIta2Figures) {
    shift_ = code == kIta2Letters ? Ita2Shift::kLetters : Ita2Shift::kFigures;
    spaceSinceShift_ = false;
  }
  if (code == kIta2Space) spaceSinceShift_ = true;
  // Any other code in between, even an idle LTRS, makes the next newline send its own CR.
  afterReturn_ = code == kIta2CarriageReturn;
}

Ita2Codes Ita2Encoder::Encode(std::uint8_t byte) noexcept {
  Ita2Codes out;
  const std::uint8_t upper = (byte >= 'a' && byte <= 'z') ? static_cast<std::uint8_t>(byte - 'a' + 'A') : byte;
  const Where where = kPlaces[upper];
  if (where.place == kNone) return out;
  const auto send = [&](std::uint8_t code) {
    out.codes[static_cast<std::size_t>(out.count++)] = code;
    Sent(code);
  };
  // A receiver that unshifts on space is in letters after one, whatever was sent.
  if (where.place == kInFigures && (shift_ != Ita2Shift::kFigures || spaceSinceShift_)) {
    // After a reset, "1 2" goes out as FIGS 1 space FIGS 2.
    send(kIta2Figures);
  } else if (where.place == kInLetters && shift_ != Ita2Shift::kLetters) {
    send(kIta2Letters);
  }
  // LF prints in both shifts, so no shift code came before this CR and the byte takes two codes at
  // most.
  if (where.code == kIta2LineFeed && !afterReturn_) send(kIta2CarriageReturn);
  send(where.code);
  out.echo = upper;
  return out;
}

}  // namespace tarnvik
