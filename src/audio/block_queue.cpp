#include "audio/block_queue.h"

#include <algorithm>
#include <new>

namespace tarnvik {

bool BlockQueue::Reset(int blockSamples) noexcept {
  const auto samples = static_cast<std::size_t>(std::max(blockSamples, 1));
  if (samples > slotSamples_) {
    try {
      for (Slot& slot : slots_) slot.samples.assign(samples, 0);
    } catch (const std::bad_alloc&) {
      for (Slot& slot : slots_) std::vector<std::int16_t>().swap(slot.samples);
      slotSamples_ = 0;
      return false;
    }
    slotSamples_ = samples;
  }
  runStart_ = tail_.load();
  head_.store(runStart_);
  playing_.store(false);
  while (free_.try_acquire()) {
  }
  // One slot is the writer's for its next block; the others are free.
  free_.release(kQueuedBlocks - 1);
  return true;
}

void BlockQueue::Publish(std::span<const std::int16_t> block) noexcept {
  const std::size_t tail = tail_.load(std::memory_order_relaxed);
  Slot& slot = slots_[tail % kQueuedBlocks];
  const std::size_t n = std::min(block.size(), slotSamples_);
  std::copy_n(block.data(), n, slot.samples.data());
  slot.block = Block{slot.samples.data(), static_cast<int>(n), Clock::now()};
  tail_.store(tail + 1);
  if (tail + 1 - runStart_ >= 2) playing_.store(true);
  Wake();
}

bool BlockQueue::WaitForRoom() noexcept {
  // The slots turn in order, so any free slot means the next one is free.
  return free_.try_acquire_for(kBlockWait);
}

void BlockQueue::StartPlaying() noexcept {
  playing_.store(true);
  Wake();
}

bool BlockQueue::Drain() noexcept {
  StartPlaying();
  // A permit per block played, or one already free, until nothing is queued; then
  // they go back, and the count of free slots stays true.
  std::ptrdiff_t taken = 0;
  bool drained = true;
  while (Queued() > 0) {
    if (!free_.try_acquire_for(kBlockWait)) {
      drained = false;
      break;
    }
    ++taken;
  }
  if (taken > 0) free_.release(taken);
  return drained;
}

void BlockQueue::Wake() noexcept {
  if (!woken_.exchange(true)) wake_.release();
}

const BlockQueue::Block* BlockQueue::Front() const noexcept {
  if (!playing_.load()) return nullptr;
  const std::size_t head = head_.load(std::memory_order_relaxed);
  if (head == tail_.load()) return nullptr;
  return &slots_[head % kQueuedBlocks].block;
}

void BlockQueue::Pop() noexcept {
  const std::size_t head = head_.load(std::memory_order_relaxed) + 1;
  head_.store(head);
  if (head == tail_.load()) underflows_.fetch_add(1, std::memory_order_relaxed);
  free_.release();
}

}  // namespace tarnvik
