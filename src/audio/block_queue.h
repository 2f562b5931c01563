#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <semaphore>
#include <span>
#include <vector>

#include "audio/sound_sink.h"

namespace tarnvik {

// The blocks between the engine (the writer) and whatever plays them (a PortAudio
// callback, a player thread, a render driver), without a lock either side could wait
// on. The slots turn in order; free_ holds a permit for every slot neither queued nor
// reserved for the writer's next block, so the writer sleeps only with all
// kQueuedBlocks queued, and a player's release while nobody waits stays a free slot.
class BlockQueue {
 public:
  using Clock = std::chrono::steady_clock;

  struct Block {
    const std::int16_t* samples;
    int count;
    Clock::time_point queued;  // when the writer published it
  };

  BlockQueue() = default;
  BlockQueue(const BlockQueue&) = delete;
  BlockQueue& operator=(const BlockQueue&) = delete;

  // Writer, while no player looks: drops what a failed run left queued, sizes the slots
  // and waits for two blocks again; false when the memory cannot be had. The counts
  // run on across runs, so a player that only reads them never sees them jump.
  bool Reset(int blockSamples) noexcept;

  // real-time: writer. Copies the block (at most the slot's size) into the next slot and
  // makes it playable once two blocks have come.
  void Publish(std::span<const std::int16_t> block) noexcept;
  // Writer: waits until a slot is free for the next block; false after kBlockWait.
  bool WaitForRoom() noexcept;
  bool Push(std::span<const std::int16_t> block) noexcept {
    Publish(block);
    return WaitForRoom();
  }
  // Writer: plays what is queued, even one block, and waits until it has; false when
  // a block took longer than kBlockWait.
  bool Drain() noexcept;
  // Writer: plays from here on, however few blocks are queued.
  void StartPlaying() noexcept;
  // Writer, while no player looks: what is queued waits, the player sees nothing, until
  // StartPlaying (a card opened again keys the transmitter before it plays on).
  void Hold() noexcept { playing_.store(false); }
  // Writer, or the sink: wakes a player waiting in WaitUntil (a block came, a stop).
  void Wake() noexcept;

  // real-time: player. The oldest block while playing has started; null otherwise.
  const Block* Front() const noexcept;
  // real-time: player. The front block has played: its slot is free. Counts an underflow
  // when nothing else was queued.
  void Pop() noexcept;
  // Player: waits until done() holds, or the deadline; done() is asked again after every
  // Wake. Returns done().
  template <class Done>
  bool WaitUntil(Done done, Clock::time_point deadline) noexcept {
    for (;;) {
      while (wake_.try_acquire()) {
      }
      // Cleared before done() looks, so a Wake after the look releases the semaphore.
      woken_.store(false);
      if (done()) return true;
      if (!wake_.try_acquire_until(deadline)) return done();
    }
  }

  // Any thread.
  std::size_t Queued() const noexcept { return tail_.load() - head_.load(); }
  bool Playing() const noexcept { return playing_.load(); }
  std::uint64_t Underflows() const noexcept { return underflows_.load(std::memory_order_relaxed); }

 private:
  struct Slot {
    std::vector<std::int16_t> samples;
    Block block{};
  };

  Slot slots_[kQueuedBlocks];
  std::size_t slotSamples_ = 0;
  // Counts of blocks published and played; their difference is what is queued.
  std::atomic<std::size_t> head_{0};
  std::atomic<std::size_t> tail_{0};
  std::size_t runStart_ = 0;  // the writer's: tail_ at Reset
  std::atomic<bool> playing_{false};
  std::atomic<std::uint64_t> underflows_{0};
  std::counting_semaphore<kQueuedBlocks> free_{0};
  std::atomic<bool> woken_{false};
  std::counting_semaphore<> wake_{0};
};

}  // namespace tarnvik
