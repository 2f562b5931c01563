/*
 * Keeps received characters in a ring addressed by its oldest entry and a count, so that pushing
 * and taking move no others.
 */
#include "received_characters.h"

#include <new>

namespace tarnvik {

bool ReceivedCharacters::Allocate(std::size_t capacity) {
  if (capacity == 0) return false;
  try {
    ring_.assign(capacity, ReceivedCharacter{});
  } catch (const std::bad_alloc&) {
    ring_.clear();
    return false;
  }
  Clear();
  return true;
}

void ReceivedCharacters::Clear() noexcept {
  oldest_ = size_ = 0;
  lost_ = 0;
}

void ReceivedCharacters::Push(const ReceivedCharacter& c) noexcept {
  // Without a ring the character counts as lost, and the modulo below never divides by zero.
  if (ring_.empty()) {
    ++lost_;
    return;
  }
  if (size_ == ring_.size()) {
    oldest_ = (oldest_ + 1) % ring_.size();
    --size_;
    ++lost_;
  }
  // With capacity 4, oldest_ 3 and size_ 2, the next character goes to index 1.
  ring_[(oldest_ + size_) % ring_.size()] = c;
  ++size_;
}

std::size_t ReceivedCharacters::Take(std::span<ReceivedCharacter> out) noexcept {
  std::size_t n = 0;
  for (; n < out.size() && size_ > 0; ++n) {
    out[n] = ring_[oldest_];
    oldest_ = (oldest_ + 1) % ring_.size();
    --size_;
  }
  return n;
}

}  // namespace tarnvik
