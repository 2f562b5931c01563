/*
 * Turns Morse patterns written as dots and dashes into 16-bit words at compile time, so that a
 * lookup is a range check and one array read. Encode packs one pattern, BuildTable runs it over
 * the whole list, and MorseCode reads the result. The table is constant, so lookups share no
 * changing state.
 */
#include "morse.h"

#include <array>
#include <string_view>

namespace tarnvik {
namespace {

constexpr int kFirst = 32;
constexpr int kLast = 90;

// Dots and dashes, then the end-of-character group; "" is a character without Morse.
constexpr std::string_view kElements[kLast - kFirst + 1] = {
    " ",      "",       "",      "",      "",      "",      "",      "",       // space ! " # $ % & '
    "",       "",       "...-.-", ".-.-.", "--..--", "",     ".-.-.-", "-..-.",  // ( ) * + , - . /
    "-----",  ".----",  "..---", "...--", "....-", ".....", "-....", "--...",   // 0..7
    "---..",  "----.",  "",      "",      "",      "-...-", "",      "..--..",  // 8 9 : ; < = > ?
    "",       ".-",     "-...",  "-.-.",  "-..",   ".",     "..-.",  "--.",     // @ A..G
    "....",   "..",     ".---",  "-.-",   ".-..",  "--",    "-.",    "---",     // H..O
    ".--.",   "--.-",   ".-.",   "...",   "-",     "..-",   "...-",  ".--",     // P..W
    "-..-",   "-.--",   "--..",                                                 // X Y Z
};

constexpr std::uint16_t Encode(std::string_view elements) {
  if (elements.empty()) return 0;
  if (elements == " ") return 0xF000;  // a word gap: two end groups
  unsigned code = 0;
  // Groups fill from the top pair downwards and the end group takes the next free pair: ".-" gives
  // 01 10 11, hence 0x6C00. Seven elements are the most that fit; an eighth would make the shift
  // negative and stop the build.
  int shift = 14;
  for (char element : elements) {
    code |= (element == '.' ? 1u : 2u) << shift;
    shift -= 2;
  }
  code |= 3u << shift;
  return static_cast<std::uint16_t>(code);
}

constexpr std::array<std::uint16_t, kLast - kFirst + 1> BuildTable() {
  std::array<std::uint16_t, kLast - kFirst + 1> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = Encode(kElements[i]);
  return table;
}

constexpr auto kTable = BuildTable();

static_assert(kTable['A' - kFirst] == 0x6C00 && kTable['5' - kFirst] == 0x5570 &&
              kTable['*' - kFirst] == 0x566C && kTable[' ' - kFirst] == 0xF000);

}  // namespace

std::uint16_t MorseCode(int character) {
  // Lower-case letters lie above the range and give 0.
  if (character < kFirst || character > kLast) return 0;
  return kTable[character - kFirst];
}

}  // namespace tarnvik
