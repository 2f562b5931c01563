#include "engine/monitor_tap.h"

#include <algorithm>
#include <cmath>

namespace tarnvik {

MixBlockPeak PeakOf(const double* mix, int count) noexcept {
  // real-time
  double low = 0.0, high = 0.0;
  for (int i = 0; i < count; ++i) {
    low = std::min(low, mix[i]);
    high = std::max(high, mix[i]);
  }
  const double top = std::trunc(std::max(-low, high));
  MixBlockPeak result;
  result.peak = top >= 1e9 ? 1000000000 : static_cast<int>(top);
  result.clipped = std::trunc(high) > 32767.0 || std::trunc(low) < -32768.0;
  return result;
}

MonitorTap::MonitorTap(int maxBlockSamples) : capacity_(maxBlockSamples) {
  for (Block& slot : slots_) slot.samples.resize(static_cast<std::size_t>(capacity_));
}

MixBlockPeak MonitorTap::Publish(const double* mix, int count) noexcept {
  // real-time
  const MixBlockPeak peak = PeakOf(mix, count);
  published_.fetch_add(1, std::memory_order_relaxed);
  int seen = peakSinceRead_.load(std::memory_order_relaxed);
  while (peak.peak > seen && !peakSinceRead_.compare_exchange_weak(seen, peak.peak)) {
  }
  if (peak.clipped) clippedBlocks_.fetch_add(1);

  const std::uint64_t head = head_.load(std::memory_order_relaxed);
  if (head - tail_.load(std::memory_order_acquire) >= kSlots) {
    dropped_.fetch_add(1);
    return peak;
  }
  Block& slot = slots_[head % kSlots];
  const int n = std::min(count, static_cast<int>(slot.samples.size()));
  // The slot's storage may have been swapped out with a smaller one by Take.
  slot.samples.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) slot.samples[static_cast<std::size_t>(i)] = static_cast<float>(mix[i]);
  slot.peak = peak;
  head_.store(head + 1, std::memory_order_release);
  return peak;
}

bool MonitorTap::Take(Block& out) {
  const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
  if (tail == head_.load(std::memory_order_acquire)) return false;
  Block& slot = slots_[tail % kSlots];
  // Swapping keeps the engine's slot storage at full size: the caller's vector comes
  // back as the slot's, grown here on the window thread if it has to be.
  std::swap(out.samples, slot.samples);
  out.peak = slot.peak;
  if (slot.samples.size() < static_cast<std::size_t>(capacity_)) {
    slot.samples.resize(static_cast<std::size_t>(capacity_));
  }
  tail_.store(tail + 1, std::memory_order_release);
  return true;
}

}  // namespace tarnvik
