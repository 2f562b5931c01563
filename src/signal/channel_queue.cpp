#include "channel_queue.h"

#include <new>

#include "codes.h"

namespace tarnvik {

bool ChannelQueue::Allocate() {
  slots_.reset(new (std::nothrow) std::int32_t[kRingSlots]);
  // Every page touched now, so the ring is resident from Run on: left to come in page by
  // page as the write position first reaches them, the station's memory climbs by a ring
  // per channel over its first hours, like a leak. One write a page, not a memset: that
  // is slow enough under a sanitizer to hold up the channel's set-up.
  if (slots_) {
    constexpr std::size_t kPageSlots = 4096 / sizeof(std::int32_t);
    for (std::size_t i = 0; i < kRingSlots; i += kPageSlots) slots_[i] = 0;
    slots_[kRingSlots - 1] = 0;
  }
  write_.store(0);
  read_.store(0);
  clearTo_.store(0);
  clearSeen_ = 0;
  markerHead_ = markerCount_ = 0;
  return slots_ != nullptr;
}

bool ChannelQueue::Full() const noexcept {
  return write_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire) >= kCapacity;
}

bool ChannelQueue::TryPush(std::int32_t entry) noexcept {
  if (!slots_ || Full()) return false;
  const std::uint64_t next = write_.load(std::memory_order_relaxed) + 1;
  slots_[next % kRingSlots] = entry;
  write_.store(next, std::memory_order_release);  // publish only after the store
  return true;
}

void ChannelQueue::RequestClear() noexcept {
  clearTo_.store(write_.load(std::memory_order_relaxed), std::memory_order_release);
}

std::size_t ChannelQueue::Size() const noexcept {
  return static_cast<std::size_t>(write_.load(std::memory_order_acquire) -
                                  read_.load(std::memory_order_acquire));
}

void ChannelQueue::HonourClear() noexcept {
  // Loaded before the write position, so the target is never ahead of what we see.
  const std::uint64_t target = clearTo_.load(std::memory_order_acquire);
  if (target == clearSeen_) return;
  clearSeen_ = target;
  if (target > read_.load(std::memory_order_relaxed)) read_.store(target, std::memory_order_release);
  while (markerCount_ > 0 && markers_[markerHead_].after <= target) {
    markerHead_ = (markerHead_ + 1) % kMaxMarkers;
    --markerCount_;
  }
}

bool ChannelQueue::TryPop(std::int32_t& entry) noexcept {
  if (!slots_) return false;
  HonourClear();
  const std::uint64_t read = read_.load(std::memory_order_relaxed);
  if (markerCount_ > 0 && markers_[markerHead_].after == read) {
    if (--markers_[markerHead_].count == 0) {
      markerHead_ = (markerHead_ + 1) % kMaxMarkers;
      --markerCount_;
    }
    entry = CODE_CARRIER_OFF;
    return true;
  }
  if (read == write_.load(std::memory_order_acquire)) return false;
  entry = slots_[(read + 1) % kRingSlots];
  read_.store(read + 1, std::memory_order_release);  // the slot may be reused from now on
  return true;
}

bool ChannelQueue::TryPeek(std::int32_t& entry) noexcept {
  if (!slots_) return false;
  HonourClear();
  const std::uint64_t read = read_.load(std::memory_order_relaxed);
  if (markerCount_ > 0 && markers_[markerHead_].after == read) {
    entry = CODE_CARRIER_OFF;
    return true;
  }
  if (read == write_.load(std::memory_order_acquire)) return false;
  entry = slots_[(read + 1) % kRingSlots];
  return true;
}

void ChannelQueue::Discard() noexcept {
  HonourClear();
  read_.store(write_.load(std::memory_order_acquire), std::memory_order_release);
  markerHead_ = markerCount_ = 0;
}

void ChannelQueue::AppendCarrierOffBehindQueued() noexcept {
  const std::uint64_t after = write_.load(std::memory_order_acquire);
  if (markerCount_ > 0) {
    Marker& newest = markers_[(markerHead_ + markerCount_ - 1) % kMaxMarkers];
    // Markers are bounded; beyond that a carrier-off is merged into the newest one,
    // which only delays the earlier carrier-offs to the later point.
    if (newest.after == after || markerCount_ == kMaxMarkers) {
      newest.after = after;
      ++newest.count;
      return;
    }
  }
  markers_[(markerHead_ + markerCount_) % kMaxMarkers] = Marker{after, 1};
  ++markerCount_;
}

}  // namespace tarnvik
