#include "varicode_reader.h"

#include <algorithm>
#include <array>
#include <utility>

#include "signal/varicode.h"

namespace tarnvik {
namespace {

using Entry = std::pair<std::uint16_t, std::uint8_t>;  // left-justified code, byte

const std::array<Entry, 256>& CodesInOrder() {
  static const std::array<Entry, 256> table = [] {
    std::array<Entry, 256> t{};
    for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = {Varicode()[static_cast<std::size_t>(c)], static_cast<std::uint8_t>(c)};
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

// Longer than any code and its two 0 bits: no character, however long it goes on.
constexpr int kLengthBound = 20;

}  // namespace

bool VaricodeReader::Bit(bool one, std::uint64_t sample, ReceivedCharacter& out) noexcept {
  if (length_ == 0 && !one) return false;  // zeros between characters
  bits_ = (bits_ << 1) | (one ? 1u : 0u);
  if (length_ < kLengthBound) ++length_;
  if (length_ < 2 || (bits_ & 3u) != 0) return false;
  // A code starts and ends with a 1, so left-justified it is one character's or none.
  const int codeLength = length_ - 2;
  out.sample = sample;
  out.byte = '?';
  out.known = false;
  if (codeLength <= 16) {
    const auto code = static_cast<std::uint16_t>((bits_ >> 2) << (16 - codeLength));
    const auto& table = CodesInOrder();
    const auto it = std::lower_bound(table.begin(), table.end(), Entry{code, 0});
    if (it != table.end() && it->first == code) {
      out.byte = it->second;
      out.known = true;
    }
  }
  length_ = 0;
  return true;
}

}  // namespace tarnvik
