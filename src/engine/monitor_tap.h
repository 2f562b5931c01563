#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace tarnvik {

// What the monitor learns of one block of the mix.
struct MixBlockPeak {
  int peak = 0;          // largest magnitude in 16-bit units, before saturation
  bool clipped = false;  // some sample lay outside -32768..32767
};

// real-time: the peak of a block as the 16-bit conversion sees it (truncated toward
// zero), so "clipped" means exactly that the conversion had to saturate.
MixBlockPeak PeakOf(const double* mix, int count) noexcept;

// Copies of the mix for the transmit monitor. The engine thread publishes every block
// without waiting or allocating; when the window thread has not taken the older ones,
// the new block is dropped (the monitor misses a picture, the card never a sample).
// The peak figures are kept for every block, taken or not.
class MonitorTap {
 public:
  static constexpr int kSlots = 8;

  struct Block {
    std::vector<float> samples;
    MixBlockPeak peak;
  };

  explicit MonitorTap(int maxBlockSamples = 8192);
  MonitorTap(const MonitorTap&) = delete;
  MonitorTap& operator=(const MonitorTap&) = delete;

  // Engine thread (real-time). The block's peak, for the caller's own use.
  MixBlockPeak Publish(const double* mix, int count) noexcept;

  // Window thread: the oldest block not yet taken, swapped into `out`; false when none.
  bool Take(Block& out);

  // Any thread. The largest peak since the last call, and the clipped blocks since the
  // tap was made.
  int TakePeak() noexcept { return peakSinceRead_.exchange(0); }
  std::uint64_t ClippedBlocks() const noexcept { return clippedBlocks_.load(); }
  std::uint64_t Dropped() const noexcept { return dropped_.load(); }
  // Blocks the engine has published, taken or not.
  std::uint64_t Published() const noexcept { return published_.load(std::memory_order_relaxed); }

 private:
  int capacity_;
  Block slots_[kSlots];
  alignas(64) std::atomic<std::uint64_t> head_{0};
  alignas(64) std::atomic<std::uint64_t> tail_{0};
  std::atomic<int> peakSinceRead_{0};
  std::atomic<std::uint64_t> clippedBlocks_{0};
  std::atomic<std::uint64_t> dropped_{0};
  std::atomic<std::uint64_t> published_{0};
};

}  // namespace tarnvik
