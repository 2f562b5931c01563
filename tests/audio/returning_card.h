#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "audio/sound_sink.h"

namespace tarnvik::testkit {

// The platform edge of a sound card that goes away and comes back, on the test's cue. It
// plays every block the moment it may, on a thread of its own, and keeps a fingerprint
// of every block written and every block played (and the first samples played whole),
// so a test sees whether anything was lost or played twice. Unplug: the Write waiting
// for room fails as PortAudio's does when the card is gone, nothing plays, and Reopen
// fails until Plug. Hold: the card takes nothing and says nothing, as a hung driver,
// and the engine's Write never returns until the hold ends.
class ReturningCard : public SoundSink {
 public:
  static constexpr AudioFailure kGone = AudioFailure::kTimedOut;     // what a Write says once it is gone
  static constexpr AudioFailure kAbsent = AudioFailure::kNoDriver;  // what opening it says meanwhile
  static constexpr std::size_t kKeptSamples = 8000 * 600;           // ten minutes at 8000 Hz

  ReturningCard() : player_([this] { Play(); }) {}
  ReturningCard(const ReturningCard&) = delete;
  ReturningCard& operator=(const ReturningCard&) = delete;
  ~ReturningCard() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    player_.join();
  }

  // Test thread: the cues.
  void Unplug() { Set([this] { present_ = false; }); }
  void Plug() { Set([this] { present_ = true; }); }
  void Hold(bool held) { Set([this, held] { held_ = held; }); }
  // By hand: from now on it plays only the blocks Step allows, so a test knows how far
  // the engine has got (at most kQueuedBlocks ahead of what played). Free: as they come.
  void PlayByHand() { Set([this] { byHand_ = true; }); }
  void PlayFreely() { Set([this] { byHand_ = false; }); }
  void Step(int blocks = 1) { Set([this, blocks] { allowance_ += blocks; }); }

  // Test thread: what it went through.
  std::vector<std::uint64_t> Written() const { return Locked([this] { return written_; }); }
  std::vector<std::uint64_t> Played() const { return Locked([this] { return played_; }); }
  std::vector<std::int16_t> PlayedSamples() const { return Locked([this] { return samples_; }); }
  // The number of blocks written when each Reopen came, and the device it named.
  std::vector<std::size_t> WrittenAtReopens() const { return Locked([this] { return writtenAtReopen_; }); }
  std::vector<int> ReopenedDevices() const { return Locked([this] { return reopenedDevices_; }); }
  // Waits (bounded) until pred holds; pred runs under the card's lock.
  template <class Pred>
  bool WaitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(60)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return pred(*this); });
  }
  std::size_t WrittenCount() const { return written_.size(); }  // under WaitFor's lock
  std::size_t PlayedCount() const { return played_.size(); }    // under WaitFor's lock
  bool WritingIntoHold() const { return writeHeld_; }           // under WaitFor's lock

  // SoundSink, on the engine thread.
  AudioFailure Open(int, int, int) override {
    std::lock_guard lock(mutex_);
    if (!present_) return kAbsent;
    queued_.clear();
    open_ = true;
    waiting_ = false;
    failed_ = false;
    return AudioFailure::kNone;
  }
  AudioFailure Write(std::span<const std::int16_t> block) noexcept override {
    std::unique_lock lock(mutex_);
    if (!open_ || waiting_) return AudioFailure::kNotOpen;
    written_.push_back(Fingerprint(block));
    queued_.emplace_back(block.begin(), block.end());
    changed_.notify_all();
    return WaitForRoom(lock);
  }
  AudioFailure Drain() noexcept override {
    std::unique_lock lock(mutex_);
    if (!open_) return AudioFailure::kNotOpen;
    changed_.wait(lock, [this] { return queued_.empty() || !present_; });
    if (queued_.empty()) return AudioFailure::kNone;
    failed_ = true;
    return kGone;
  }
  void Close() noexcept override {
    std::unique_lock lock(mutex_);
    if (!open_) return;
    // Plays out unless it failed; what it did not play stays for Reopen, as the real sink keeps it.
    if (!failed_) changed_.wait(lock, [this] { return queued_.empty() || !present_; });
    open_ = false;
    changed_.notify_all();
  }
  std::uint64_t Underflows() const noexcept override { return 0; }
  bool CanReopen() const noexcept override { return true; }
  AudioFailure Reopen(int device) override {
    std::lock_guard lock(mutex_);
    writtenAtReopen_.push_back(written_.size());
    reopenedDevices_.push_back(device);
    changed_.notify_all();
    if (!present_) return kAbsent;
    open_ = true;
    waiting_ = true;  // plays silence until Resume
    failed_ = false;
    return AudioFailure::kNone;
  }
  AudioFailure Resume() noexcept override {
    std::unique_lock lock(mutex_);
    if (!open_ || !waiting_) return AudioFailure::kNotOpen;
    waiting_ = false;
    changed_.notify_all();
    const AudioFailure failure = WaitForRoom(lock);
    if (failure != AudioFailure::kNone) open_ = false;
    return failure;
  }

 private:
  static std::uint64_t Fingerprint(std::span<const std::int16_t> block) {
    std::uint64_t h = 1469598103934665603ull;
    for (const std::int16_t s : block) h = (h ^ static_cast<std::uint16_t>(s)) * 1099511628211ull;
    return h ^ block.size();
  }
  bool Playable() const {
    return open_ && !waiting_ && present_ && !held_ && !queued_.empty() && (!byHand_ || allowance_ > 0);
  }
  // Under the lock: returns once fewer than kQueuedBlocks wait to play, or the card is gone.
  AudioFailure WaitForRoom(std::unique_lock<std::mutex>& lock) {
    writeHeld_ = held_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !present_ || (!held_ && queued_.size() < kQueuedBlocks); });
    writeHeld_ = false;
    if (present_) return AudioFailure::kNone;
    failed_ = true;
    return kGone;
  }
  void Play() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stop_ || Playable(); });
      if (stop_) return;
      const std::vector<std::int16_t>& block = queued_.front();
      played_.push_back(Fingerprint(block));
      const std::size_t keep = std::min(block.size(), kKeptSamples - std::min(kKeptSamples, samples_.size()));
      samples_.insert(samples_.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(keep));
      queued_.pop_front();
      if (byHand_) --allowance_;
      changed_.notify_all();
    }
  }
  template <class Change>
  void Set(Change change) {
    {
      std::lock_guard lock(mutex_);
      change();
    }
    changed_.notify_all();
  }
  template <class Read>
  auto Locked(Read read) const -> decltype(read()) {
    std::lock_guard lock(mutex_);
    return read();
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool present_ = true;
  bool held_ = false;
  bool byHand_ = false;
  int allowance_ = 0;
  bool writeHeld_ = false;
  bool open_ = false;
  bool waiting_ = false;  // reopened, the blocks it kept waiting for Resume
  bool failed_ = false;
  bool stop_ = false;
  std::deque<std::vector<std::int16_t>> queued_;
  std::vector<std::uint64_t> written_, played_;
  std::vector<std::int16_t> samples_;
  std::vector<std::size_t> writtenAtReopen_;
  std::vector<int> reopenedDevices_;
  std::thread player_;
};

}  // namespace tarnvik::testkit
