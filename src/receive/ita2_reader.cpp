/*
 * Reads ITA2 codes as characters under a shift kept between calls.
 */
#include "ita2_reader.h"

namespace tarnvik {

int Ita2Reader::Code(std::uint8_t code) noexcept {
  code &= 0x1F;
  if (code == kIta2Letters || code == kIta2Figures) {
    shift_ = code == kIta2Letters ? Ita2Shift::kLetters : Ita2Shift::kFigures;
    return -1;
  }
  const int c = Ita2Character(code, shift_);
  // Follows the lookup, so the space itself is read under the old shift.
  if (code == kIta2Space && unshiftOnSpace_) shift_ = Ita2Shift::kLetters;
  return c;
}

}  // namespace tarnvik
