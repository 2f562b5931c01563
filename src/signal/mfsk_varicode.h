#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace tarnvik {

// MFSK's varicode of every byte value, right-justified: send the bits from the most
// significant 1 down. Every code ends in 00 and none holds 001, so a receiver ends a
// character where 001 comes: the code's last two zeros and the next code's first 1.
using MfskVaricodeTable = std::array<std::uint16_t, 256>;

const MfskVaricodeTable& MfskVaricode() noexcept;

inline constexpr int kMfskVaricodeMaxLength = 12;

// Bits a code takes on the air.
constexpr int MfskVaricodeLength(std::uint16_t code) noexcept { return std::bit_width(code); }

// The byte of a code, or -1 when no byte has that code.
int MfskVaricodeByte(std::uint16_t code) noexcept;

}  // namespace tarnvik
