#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tarnvik {

// The ring of one channel: one producer (the window thread), one consumer (the
// engine thread), no lock. Positions are kept as ever-growing sequence numbers; the
// slot of sequence s is s % kRingSlots, so an entry goes into the slot after the write
// position and one slot always stays empty.
//
// Two things look like the consumer writing the write position but are not:
// Clear is a request the consumer honours at its next pop, and the carrier-off that
// follows CODE_OFF is a marker the consumer replays once it has read everything that
// was queued when the marker was set.
class ChannelQueue {
 public:
  static constexpr std::size_t kRingSlots = 165535;
  static constexpr std::size_t kCapacity = kRingSlots - 1;

  // False when the ring cannot be allocated.
  bool Allocate();
  bool Allocated() const noexcept { return slots_ != nullptr; }

  // Producer side (window thread).
  bool Full() const noexcept;
  bool TryPush(std::int32_t entry) noexcept;
  // Discards everything pushed so far; later pushes survive.
  void RequestClear() noexcept;
  std::size_t Size() const noexcept;
  // Entries are numbered from 1 as they are pushed: the number of the last one pushed,
  // and how many have been taken or cleared away (entry n has left once Taken() >= n).
  std::uint64_t Pushed() const noexcept { return write_.load(std::memory_order_relaxed); }
  std::uint64_t Taken() const noexcept { return read_.load(std::memory_order_acquire); }

  // Consumer side (engine thread). real-time: no allocation, no waiting.
  bool TryPop(std::int32_t& entry) noexcept;
  // The entry TryPop would take next, left where it is.
  bool TryPeek(std::int32_t& entry) noexcept;
  void Discard() noexcept;
  // A Clear waits to be honoured at the next pop.
  bool ClearWaiting() const noexcept { return clearTo_.load(std::memory_order_acquire) != clearSeen_; }
  // Queues a carrier-off behind everything pushed up to now, without writing the ring.
  void AppendCarrierOffBehindQueued() noexcept;

 private:
  struct Marker {
    std::uint64_t after;  // replayed when the read position reaches this sequence
    std::uint32_t count;
  };
  static constexpr std::size_t kMaxMarkers = 32;

  void HonourClear() noexcept;

  std::unique_ptr<std::int32_t[]> slots_;
  std::atomic<std::uint64_t> write_{0};
  std::atomic<std::uint64_t> read_{0};
  std::atomic<std::uint64_t> clearTo_{0};

  // Consumer-only state.
  std::uint64_t clearSeen_ = 0;
  std::array<Marker, kMaxMarkers> markers_{};
  std::size_t markerHead_ = 0;
  std::size_t markerCount_ = 0;
};

}  // namespace tarnvik
