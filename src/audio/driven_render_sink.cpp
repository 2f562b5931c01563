/*
 * Plays the station's audio into a WAV file at the pace of a driver rather than of a sound card.
 * The writer queues blocks with Write and waits while no slot is free; the driver calls PlayNext,
 * which appends one block to the file and frees its slot. The mutex guards the file, its error and
 * the sample count, and both sides do their waiting without it.
 */
#include "audio/driven_render_sink.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <utility>

namespace tarnvik {

// The WAV file is little-endian, as the samples are in memory.
static_assert(std::endian::native == std::endian::little);

DrivenRenderSink::DrivenRenderSink(std::string path, std::int64_t sampleLimit)
    : path_(std::move(path)), sampleLimit_(sampleLimit) {}

DrivenRenderSink::~DrivenRenderSink() { Close(); }

AudioFailure DrivenRenderSink::Open(int device, int sampleRate, int blockSamples) {
  if (device != -1 && device != 0) return AudioFailure::kNoSuchDevice;
  if (sampleRate <= 0) return AudioFailure::kUnknown;
  std::lock_guard lock(mutex_);
  if (open_.load()) return AudioFailure::kDeviceInUse;
  samplesPlayed_ = 0;
  fileFailed_ = false;
  fileError_.clear();
  if (!file_.Create(path_, sampleRate, sampleLimit_)) {
    fileFailed_ = true;
    fileError_ = file_.Error();
    return AudioFailure::kCannotEnable;
  }
  // The queue may be reset only while no player looks at it: open_ is still false, so Playable
  // stops before Front, and the lock keeps PlayNext out.
  if (!queue_.Reset(blockSamples)) {
    file_.Finish();
    return AudioFailure::kOutOfMemory;
  }
  failed_ = false;
  draining_.store(false);
  open_.store(true);
  return AudioFailure::kNone;
}

AudioFailure DrivenRenderSink::Write(std::span<const std::int16_t> block) noexcept {
  if (!open_.load()) return AudioFailure::kNotOpen;
  if (queue_.Push(block)) return AudioFailure::kNone;
  failed_ = true;
  return AudioFailure::kTimedOut;
}

AudioFailure DrivenRenderSink::Drain() noexcept {
  if (!open_.load()) return AudioFailure::kNotOpen;
  draining_.store(true);
  if (queue_.Drain()) return AudioFailure::kNone;
  failed_ = true;
  return AudioFailure::kTimedOut;
}

void DrivenRenderSink::Close() noexcept {
  if (!open_.load()) return;
  // Drained before the lock is taken, because PlayNext needs the mutex to play the blocks this
  // waits for. After a time-out the drain is skipped, as it could wait just as long again.
  if (!failed_) (void)Drain();
  std::lock_guard lock(mutex_);
  open_.store(false);
  // Counted before the Wake, so a driver woken by it finds the new count.
  closes_.fetch_add(1);
  queue_.Wake();
  if (!file_.Finish() && !fileFailed_) {
    fileFailed_ = true;
    fileError_ = file_.Error();
  }
}

bool DrivenRenderSink::Playable(int minimumQueued) const noexcept {
  if (!open_.load() || queue_.Front() == nullptr) return false;
  // With a minimum of 3 and 2 blocks queued the driver waits; once draining, a single block will
  // do, or the last ones would never be played.
  return draining_.load() || queue_.Queued() >= static_cast<std::size_t>(std::max(minimumQueued, 1));
}

bool DrivenRenderSink::WaitUntilPlayable(int minimumQueued, std::chrono::milliseconds timeout) {
  return queue_.WaitUntil([&] { return Playable(minimumQueued); }, BlockQueue::Clock::now() + timeout);
}

int DrivenRenderSink::PlayNext(int minimumQueued, std::chrono::milliseconds timeout) {
  const auto deadline = BlockQueue::Clock::now() + timeout;
  for (;;) {
    // A count shows a Close even when an Open has followed it before the driver looked, which
    // open_ alone would not.
    const bool woken = queue_.WaitUntil(
        [&] { return closes_.load() != closesSeen_ || Playable(minimumQueued); }, deadline);
    if (!woken) return 0;
    if (const std::uint64_t closes = closes_.load(); closes != closesSeen_) {
      // Also when the Close came before this call: the driver learns of it either way.
      closesSeen_ = closes;
      return 0;
    }
    std::lock_guard lock(mutex_);
    // Open and Close may have come between the look and the lock.
    if (!Playable(minimumQueued)) continue;
    const BlockQueue::Block& block = *queue_.Front();
    const auto bytes = static_cast<std::size_t>(block.count) * 2;
    // After a failed append the block still counts as played and its slot is freed, so the writer
    // is not held up; only the first error is kept.
    if (!file_.Append(reinterpret_cast<const std::uint8_t*>(block.samples), bytes) && !fileFailed_) {
      fileFailed_ = true;
      fileError_ = file_.Error();
    }
    const int samples = block.count;
    samplesPlayed_ += samples;
    // Comes after the last use of the block, since the writer may fill the slot again from here
    // on.
    queue_.Pop();
    return samples;
  }
}

std::int64_t DrivenRenderSink::SamplesPlayed() const {
  std::lock_guard lock(mutex_);
  return samplesPlayed_;
}

bool DrivenRenderSink::FileFailed() const {
  std::lock_guard lock(mutex_);
  return fileFailed_;
}

std::string DrivenRenderSink::FileError() const {
  std::lock_guard lock(mutex_);
  return fileError_;
}

}  // namespace tarnvik
