#pragma once

#include <array>
#include <cstdint>

namespace tarnvik {

// Varicode of every byte value, left-justified: the first bit to send is the most
// significant bit, zeros follow the last bit. No code holds two 0 bits in a row, so
// a code ends where only zeros remain.
using VaricodeTable = std::array<std::uint16_t, 256>;

const VaricodeTable& Varicode();

// Bits a code occupies (position of its last 1 bit, counted from the top).
constexpr int VaricodeLength(std::uint16_t code) {
  int length = 0;
  for (int bit = 0; bit < 16; ++bit) {
    if (code & (0x8000u >> bit)) length = bit + 1;
  }
  return length;
}

}  // namespace tarnvik
