#include "morse_reader.h"

#include <algorithm>
#include <array>
#include <utility>

#include "signal/morse.h"

namespace tarnvik {
namespace {

constexpr int kFirstCharacter = 32;
constexpr int kLastCharacter = 90;
// Elements and the end group fit in the sixteen bits.
constexpr int kMostElements = 7;

using Entry = std::pair<std::uint16_t, std::uint8_t>;  // code with its end group, character
constexpr std::size_t kEntries = kLastCharacter - kFirstCharacter + 1;

// The characters that have Morse, by code; unused entries sort last.
const std::array<Entry, kEntries>& CodesInOrder() {
  static const std::array<Entry, kEntries> table = [] {
    std::array<Entry, kEntries> t{};
    t.fill({0xFFFF, 0});
    std::size_t n = 0;
    for (int c = kFirstCharacter; c <= kLastCharacter; ++c) {
      const std::uint16_t code = MorseCode(c);
      // The space is a gap, not a code: two end groups.
      if (code != 0 && c != ' ') t[n++] = {code, static_cast<std::uint8_t>(c)};
    }
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

}  // namespace

void MorseReader::Configure(int statesPerSlot) noexcept {
  perSlot_ = std::max(statesPerSlot, 1);
  const auto p = static_cast<std::uint64_t>(perSlot_);
  dashAbove_ = 4 * p;
  characterAt_ = 11 * p / 2 + 1;  // more than 5.5 slots
  wordAt_ = 13 * p + 1;           // more than 13
  Reset();
}

void MorseReader::Reset() noexcept {
  started_ = down_ = false;
  run_ = 0;
  code_ = 0;
  elements_ = 0;
  lastUp_ = lastSample_ = 0;
  anyText_ = lastWasSpace_ = false;
}

void MorseReader::Element() noexcept {
  if (elements_ < kMostElements) {
    const unsigned group = run_ > dashAbove_ ? 2u : 1u;
    code_ = static_cast<std::uint16_t>(code_ | (group << (14 - 2 * elements_)));
  }
  ++elements_;
}

void MorseReader::Flush(ReceivedCharacters& out) noexcept {
  if (elements_ == 0) return;
  ReceivedCharacter c{lastUp_, '?', false};
  if (elements_ <= kMostElements) {
    const auto code = static_cast<std::uint16_t>(code_ | (3u << (14 - 2 * elements_)));
    const auto& table = CodesInOrder();
    const auto it = std::lower_bound(table.begin(), table.end(), Entry{code, 0});
    if (it != table.end() && it->first == code) {
      c.byte = it->second;
      c.known = true;
    }
  }
  out.Push(c);
  anyText_ = true;
  lastWasSpace_ = false;
  code_ = 0;
  elements_ = 0;
}

void MorseReader::Key(bool down, std::uint64_t sample, ReceivedCharacters& out) noexcept {
  lastSample_ = sample;
  if (!started_ || down != down_) {
    if (started_ && down_) {
      Element();
      lastUp_ = sample;
    }
    started_ = true;
    down_ = down;
    run_ = 0;
  }
  ++run_;
  if (down_) return;
  if (run_ == characterAt_) Flush(out);
  if (run_ == wordAt_ && anyText_ && !lastWasSpace_) {
    out.Push({sample, ' ', true});
    lastWasSpace_ = true;
  }
}

void MorseReader::Finish(ReceivedCharacters& out) noexcept {
  if (started_ && down_) {
    Element();
    lastUp_ = lastSample_;  // still down: it ends where the input does
  }
  Flush(out);
}

}  // namespace tarnvik
