#pragma once

#include <cstdint>

#include "signal/ita2.h"

namespace tarnvik {

// ITA2 codes to characters, with the shift the codes set. Unshift on space (the common
// receivers' default): a space returns to letters, so a sender that relies on FIGS
// across a space is read in letters there, as those receivers read it.
class Ita2Reader {
 public:
  explicit Ita2Reader(bool unshiftOnSpace = true) noexcept : unshiftOnSpace_(unshiftOnSpace) {}
  void Reset() noexcept { shift_ = Ita2Shift::kLetters; }
  // The character a code prints, or -1 for a shift code.
  int Code(std::uint8_t code) noexcept;
  Ita2Shift Shift() const noexcept { return shift_; }

 private:
  bool unshiftOnSpace_;
  Ita2Shift shift_ = Ita2Shift::kLetters;
};

}  // namespace tarnvik
