#include "mfsk_varicode_reader.h"

#include "signal/mfsk_varicode.h"

namespace tarnvik {
namespace {

// Longer than any code: no character however long the zeros go on.
constexpr int kLengthBound = kMfskVaricodeMaxLength + 1;

}  // namespace

bool MfskVaricodeReader::Bit(bool one, std::uint64_t sample, ReceivedCharacter& out) noexcept {
  if (!one) {
    if (length_ == 0) return false;  // zeros before any character
    if (length_ < kLengthBound) {
      code_ <<= 1;
      ++length_;
    }
    ++zeros_;
    return false;
  }
  bool ended = false;
  if (length_ > 0 && zeros_ >= 2) {
    const int byte = length_ < kLengthBound ? MfskVaricodeByte(static_cast<std::uint16_t>(code_)) : -1;
    if (byte >= 0) {
      out = {sample, static_cast<std::uint8_t>(byte), true};
      ended = true;
    }
    length_ = 0;
  }
  if (length_ == 0) {
    code_ = 1;
    length_ = 1;
  } else if (length_ < kLengthBound) {
    code_ = code_ << 1 | 1u;
    ++length_;
  }
  zeros_ = 0;
  return ended;
}

}  // namespace tarnvik
