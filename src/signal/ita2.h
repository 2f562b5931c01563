#pragma once

#include <array>
#include <cstdint>

namespace tarnvik {

// ITA2, the 5-bit code of RTTY, with US figures. Bit 0 of a code goes out first.
inline constexpr std::uint8_t kIta2Null = 0x00;
inline constexpr std::uint8_t kIta2LineFeed = 0x02;
inline constexpr std::uint8_t kIta2Space = 0x04;
inline constexpr std::uint8_t kIta2CarriageReturn = 0x08;
inline constexpr std::uint8_t kIta2Figures = 0x1B;
inline constexpr std::uint8_t kIta2Letters = 0x1F;

enum class Ita2Shift : std::uint8_t { kLetters, kFigures };

// The character a code prints in a shift: NUL, CR, LF and space print in both; -1 for
// the two shift codes, which print nothing.
int Ita2Character(std::uint8_t code, Ita2Shift shift) noexcept;

// What one byte of text became.
struct Ita2Codes {
  std::array<std::uint8_t, 3> codes{};  // in order: a shift code, CR before LF, the character
  int count = 0;
  // The character that went out, as a receiver prints it (lower case as upper case, a
  // newline as '\n'); -1 when the byte has no place in ITA2 and was dropped.
  int echo = -1;
};

// Text to ITA2 codes, as a receiver that returns to letters on every space (the
// default of the common receivers) and one that does not both read it: a figure after
// a space takes a fresh FIGS, a letter takes LTRS whenever the last shift sent was FIGS.
// That costs fewer codes than the other way both read, an LTRS before every space.
// A newline goes out as CR LF, or as LF alone right after a CR of the text.
class Ita2Encoder {
 public:
  // As after an LTRS, at the start of a line.
  void Reset() noexcept;
  // real-time
  Ita2Codes Encode(std::uint8_t byte) noexcept;
  // A code sent besides the text (the idle LTRS, the frame's LTRS): the shift follows it.
  void Sent(std::uint8_t code) noexcept;

 private:
  Ita2Shift shift_ = Ita2Shift::kLetters;  // the last shift code sent
  bool spaceSinceShift_ = false;
  bool afterReturn_ = false;
};

}  // namespace tarnvik
