#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarnvik {

// One character a receiver read, and where: the sample (counted from the first sample
// fed) of the slot boundary at which the character ended on the air.
struct ReceivedCharacter {
  std::uint64_t sample = 0;
  std::uint8_t byte = 0;
  bool known = true;  // false: bits or elements that are no character's, shown as '?'

  bool operator==(const ReceivedCharacter&) const = default;
};

// What a receiver has read and its reader has not taken yet: a ring of fixed size, so
// that a receiver nobody reads from holds no more than that. When it is full the
// oldest character goes, and is counted.
class ReceivedCharacters {
 public:
  // Over half a minute of the fastest mode.
  static constexpr std::size_t kDefaultCapacity = 1024;

  // Set-up. False when the memory cannot be had.
  bool Allocate(std::size_t capacity = kDefaultCapacity);
  void Clear() noexcept;

  void Push(const ReceivedCharacter& c) noexcept;
  // The oldest characters, as many as fit; the number written.
  std::size_t Take(std::span<ReceivedCharacter> out) noexcept;

  std::size_t Size() const noexcept { return size_; }
  // Characters pushed out unread since the last Clear.
  std::uint64_t Lost() const noexcept { return lost_; }

 private:
  std::vector<ReceivedCharacter> ring_;
  std::size_t oldest_ = 0;
  std::size_t size_ = 0;
  std::uint64_t lost_ = 0;
};

}  // namespace tarnvik
