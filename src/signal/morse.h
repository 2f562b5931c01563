#pragma once

#include <cstdint>

namespace tarnvik {

// Morse groups of characters 32..90, two bits each from the top: 01 dot, 10 dash,
// 11 end of character, 00 end of entry. 0 means the character has no Morse.
std::uint16_t MorseCode(int character);

}  // namespace tarnvik
