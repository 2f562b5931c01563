/*
 * Builds at compile time a table of one bit code per byte value and hands it out by reference. The
 * lower half is converted from text; the upper half comes from a search through ever longer bit
 * patterns that skips those taken. The search order decides which byte gets which code, so
 * changing it changes what goes on the air.
 */
#include "varicode.h"

#include <string_view>

namespace tarnvik {
namespace {

// The published PSK31 varicode for bytes 0..127, first bit sent first.
constexpr std::string_view kPublished[128] = {
    "1010101011", "1011011011", "1011101101", "1101110111", "1011101011", "1101011111",
    "1011101111", "1011111101", "1011111111", "11101111", "11101", "1101101111",
    "1011011101", "11111", "1101110101", "1110101011", "1011110111", "1011110101",
    "1110101101", "1110101111", "1101011011", "1101101011", "1101101101", "1101010111",
    "1101111011", "1101111101", "1110110111", "1101010101", "1101011101", "1110111011",
    "1011111011", "1101111111", "1", "111111111", "101011111", "111110101",
    "111011011", "1011010101", "1010111011", "101111111", "11111011", "11110111",
    "101101111", "111011111", "1110101", "110101", "1010111", "110101111",
    "10110111", "10111101", "11101101", "11111111", "101110111", "101011011",
    "101101011", "110101101", "110101011", "110110111", "11110101", "110111101",
    "111101101", "1010101", "111010111", "1010101111", "1010111101", "1111101",
    "11101011", "10101101", "10110101", "1110111", "11011011", "11111101",
    "101010101", "1111111", "111111101", "101111101", "11010111", "10111011",
    "11011101", "10101011", "11010101", "111011101", "10101111", "1101111",
    "1101101", "101010111", "110110101", "101011101", "101110101", "101111011",
    "1010101101", "111110111", "111101111", "111111011", "1010111111", "101101101",
    "1011011111", "1011", "1011111", "101111", "101101", "11",
    "111101", "1011011", "101011", "1101", "111101011", "10111111",
    "11011", "111011", "1111", "111", "111111", "110111111",
    "10101", "10111", "101", "110111", "1111011", "1101011",
    "11011111", "1011101", "111010101", "1010110111", "110111011", "1010110101",
    "1011010111", "1110110101",
};

// Character i lands i places below the top bit: "1011" becomes 0x8000 + 0x2000 + 0x1000 = 0xB000.
constexpr std::uint16_t LeftJustify(std::string_view bits) {
  std::uint16_t code = 0;
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (bits[i] == '1') code |= static_cast<std::uint16_t>(0x8000u >> i);
  }
  return code;
}

// A valid code starts and ends with 1 and never holds 00.
constexpr bool IsValidCode(unsigned value, int length) {
  if (!(value & (1u << (length - 1))) || !(value & 1u)) return false;
  for (int bit = 0; bit + 1 < length; ++bit) {
    // 1001 fails at bit 1, where bits 1 and 2 are both clear; 101 passes. Stopping one short of
    // length keeps the zeros above the code out of the test.
    if (!(value & (1u << bit)) && !(value & (2u << bit))) return false;
  }
  return true;
}

// Bytes 128..255 take the unused valid codes in order of length, then of value.
constexpr VaricodeTable BuildTable() {
  VaricodeTable table{};
  for (int c = 0; c < 128; ++c) table[c] = LeftJustify(kPublished[c]);
  int next = 128;
  for (int length = 1; length <= 16 && next < 256; ++length) {
    for (unsigned value = 1u << (length - 1); value < (2u << (length - 1)) && next < 256; ++value) {
      if (!IsValidCode(value, length)) continue;
      const auto code = static_cast<std::uint16_t>(value << (16 - length));
      bool used = false;
      // A valid code ends in 1, so codes of different lengths never share a left-justified word.
      // The loops produce no pattern twice, so checking the first 128 entries is enough.
      for (int c = 0; c < 128; ++c) used = used || table[c] == code;
      if (!used) table[next++] = code;
    }
  }
  return table;
}

constexpr VaricodeTable kTable = BuildTable();

// Pins the search order: 0xEF40 is the 10-bit 1110111101, 0xB5B0 the 12-bit 101101011011. A
// nonzero last entry also shows that the table was filled.
static_assert(kTable[128] == 0xEF40 && kTable[129] == 0xEFC0 && kTable[130] == 0xF540 &&
              kTable[255] == 0xB5B0);

}  // namespace

const VaricodeTable& Varicode() { return kTable; }

}  // namespace tarnvik
