#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "audio/block_queue.h"
#include "audio/sound_sink.h"

namespace tarnvik::testkit {

// A card the test plays by hand, over the sinks' own queue and pacing: blocks stay
// queued until Complete() plays the oldest, from the calling (test) thread, as a card's
// thread would.
class FakeSink : public SoundSink {
 public:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> calls;                   // "open", "write", "drain", "close"
    std::vector<std::vector<std::int16_t>> played;    // blocks as queued, in order
    std::vector<std::vector<std::int16_t>> finished;  // blocks as they were when played
    std::size_t queued = 0;  // blocks written, not yet played
    bool playing = false;    // the queue has started to play
    AudioFailure openResult = AudioFailure::kNone, writeResult = AudioFailure::kNone;
    int openedDevice = -2;
    bool closed = false;
    bool instant = false;  // plays each block the moment it may
    // Run inside every Write once the block is queued, before the wait for room,
    // unlocked, on the writer's thread.
    std::function<void()> onWrite;
  };

  explicit FakeSink(Shared& shared) : s_(shared) {}
  ~FakeSink() override { Close(); }

  AudioFailure Open(int device, int, int blockSamples) override {
    std::lock_guard lock(s_.mutex);
    Note("open");
    if (s_.openResult != AudioFailure::kNone) return s_.openResult;
    if (!queue_.Reset(blockSamples)) return AudioFailure::kOutOfMemory;
    s_.openedDevice = device;
    s_.queued = 0;
    s_.playing = false;
    open_ = true;
    return AudioFailure::kNone;
  }
  AudioFailure Write(std::span<const std::int16_t> block) noexcept override {
    {
      std::lock_guard lock(s_.mutex);
      Note("write");
      if (s_.writeResult != AudioFailure::kNone) return s_.writeResult;
      s_.played.emplace_back(block.begin(), block.end());
      queue_.Publish(block);
      ++s_.queued;
      s_.playing = queue_.Playing();
    }
    if (s_.instant) PlayAll();
    if (s_.onWrite) s_.onWrite();
    return queue_.WaitForRoom() ? AudioFailure::kNone : AudioFailure::kTimedOut;
  }
  AudioFailure Drain() noexcept override {
    queue_.StartPlaying();
    {
      std::lock_guard lock(s_.mutex);
      Note("drain");
      s_.playing = true;
    }
    if (s_.instant) PlayAll();
    return queue_.Drain() ? AudioFailure::kNone : AudioFailure::kTimedOut;
  }
  void Close() noexcept override {
    if (!open_) return;
    open_ = false;
    std::lock_guard lock(s_.mutex);
    Note("close");
    s_.closed = true;
  }
  std::uint64_t Underflows() const noexcept override { return queue_.Underflows(); }

  // Test thread: the card played its oldest block. False when none is queued or the
  // queue has not started to play.
  bool Complete() {
    std::lock_guard player(player_);
    const BlockQueue::Block* block = queue_.Front();
    if (block == nullptr) return false;
    {
      std::lock_guard lock(s_.mutex);
      s_.finished.emplace_back(block->samples, block->samples + block->count);
      --s_.queued;
      s_.changed.notify_all();
    }
    queue_.Pop();
    return true;
  }

 private:
  std::size_t Queued() {
    std::lock_guard lock(s_.mutex);
    return s_.queued;
  }
  void PlayAll() {
    while (Complete()) {
    }
  }
  void Note(const char* call) {
    s_.calls.emplace_back(call);
    s_.changed.notify_all();
  }

  Shared& s_;
  BlockQueue queue_;
  std::mutex player_;  // one player at a time, as a card has
  bool open_ = false;
};

// Waits (bounded) until pred holds on the shared state.
template <class Pred>
bool WaitFor(FakeSink::Shared& s, Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  std::unique_lock lock(s.mutex);
  return s.changed.wait_for(lock, limit, [&] { return pred(s); });
}

}  // namespace tarnvik::testkit
