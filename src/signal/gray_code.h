#pragma once

namespace tarnvik {

// Neighbouring tones differ in one bit of their word, so a tone misread as its
// neighbour costs one bit. MFSK and Olivia use the code in opposite directions: MFSK
// sends the tone whose Gray code is the word, Olivia the Gray code of the word.
constexpr int GrayCode(int value) noexcept { return value ^ (value >> 1); }

// The value whose Gray code this is.
constexpr int GrayDecode(int gray) noexcept {
  int value = gray;
  for (int shift = gray >> 1; shift != 0; shift >>= 1) value ^= shift;
  return value;
}

static_assert(GrayDecode(GrayCode(0b1011)) == 0b1011 && GrayCode(GrayDecode(0b0110)) == 0b0110);

}  // namespace tarnvik
