/*
 * Plays blocks in real time without a card and records them if a path was given. Open readies the
 * file and the queue, then starts a player thread running Run; Write and Drain hand over to it
 * through the queue. Run holds each block for its playing time, appends it to the file and frees
 * its slot. Close stops and joins that thread before finishing the file, so the two never use the
 * writer at once.
 */
#include "audio/wav_file_sink.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <system_error>
#include <utility>

namespace tarnvik {
namespace {

// The WAV file is little-endian, as the samples are in memory.
static_assert(std::endian::native == std::endian::little);

// Multiplies in 64 bits before dividing: 800 samples at 8000 Hz give 100,000,000 ns, a tenth of a
// second.
std::chrono::nanoseconds PlayTime(int samples, int sampleRate) {
  return std::chrono::nanoseconds(std::int64_t{samples} * 1'000'000'000 / sampleRate);
}

}  // namespace

WavFileSink::WavFileSink(std::string wavPath, FileFailureNotice notice)
    : wavPath_(std::move(wavPath)), notice_(std::move(notice)) {}

WavFileSink::~WavFileSink() { Close(); }

AudioFailure WavFileSink::Open(int device, int sampleRate, int blockSamples) {
  if (device != -1 && device != 0) return AudioFailure::kNoSuchDevice;
  if (sampleRate <= 0) return AudioFailure::kUnknown;
  if (open_) return AudioFailure::kDeviceInUse;
  {
    std::lock_guard lock(errorMutex_);
    fileFailed_ = false;
    fileError_.clear();
  }
  if (!wavPath_.empty() && !file_.Create(wavPath_, sampleRate)) {
    FileFailedNow();
    return AudioFailure::kCannotEnable;
  }
  if (!queue_.Reset(blockSamples)) {
    file_.Finish();
    return AudioFailure::kOutOfMemory;
  }
  // Run reads the rate and the stop flag, so both are set before its thread starts.
  sampleRate_ = sampleRate;
  failed_ = false;
  stop_.store(false);
  try {
    player_ = std::thread(&WavFileSink::Run, this);
  } catch (const std::system_error&) {
    // open_ is still false here, so a later Close would return early and not finish the file.
    file_.Finish();
    return AudioFailure::kSystemMemory;
  }
  open_ = true;
  return AudioFailure::kNone;
}

AudioFailure WavFileSink::Write(std::span<const std::int16_t> block) noexcept {
  if (!open_) return AudioFailure::kNotOpen;
  if (queue_.Push(block)) return AudioFailure::kNone;
  failed_ = true;
  return AudioFailure::kTimedOut;
}

AudioFailure WavFileSink::Drain() noexcept {
  if (!open_) return AudioFailure::kNotOpen;
  if (queue_.Drain()) return AudioFailure::kNone;
  failed_ = true;
  return AudioFailure::kTimedOut;
}

void WavFileSink::Close() noexcept {
  if (!open_) return;
  open_ = false;
  // After a timeout the blocks still queued are dropped rather than waited for again.
  if (!failed_) (void)queue_.Drain();
  stop_.store(true);
  queue_.Wake();
  player_.join();
  if (!wavPath_.empty() && !file_.Finish()) FileFailedNow();
}

void WavFileSink::FileFailedNow() {
  std::string error;
  {
    std::lock_guard lock(errorMutex_);
    // A failed writer refuses each later block too, so this keeps the notice to one.
    if (fileFailed_) return;
    fileFailed_ = true;
    fileError_ = error = file_.Error();
  }
  // Unlocked: the notice is the owner's, and may take locks of its own.
  if (notice_) notice_(error);
}

bool WavFileSink::FileFailed() const {
  std::lock_guard lock(errorMutex_);
  return fileFailed_;
}

std::string WavFileSink::FileError() const {
  std::lock_guard lock(errorMutex_);
  return fileError_;
}

void WavFileSink::Run() noexcept {
  const auto stopped = [this] { return stop_.load(); };
  // The card is free to play from here on: the end of the last block, or the start.
  Clock::time_point cursor{};
  for (;;) {
    const BlockQueue::Block* block = nullptr;
    const auto ready = [&] { return stopped() || (block = queue_.Front()) != nullptr; };
    while (!queue_.WaitUntil(ready, Clock::now() + std::chrono::hours(1))) {
    }
    // A stop can end the wait with block still null, so this comes before block is used.
    if (stopped()) return;
    // A block queued after the card ran dry starts when it comes: the card played
    // silence meanwhile and does not catch up.
    if (cursor == Clock::time_point{}) cursor = Clock::now();
    // With the cursor at 100 ms, a block queued at 130 starts at 130, one queued at 80 starts at
    // 100.
    const auto start = std::max(cursor, block->queued);
    const auto end = start + PlayTime(block->count, sampleRate_);
    // A stop cuts the block short, and it is not written to the file.
    if (queue_.WaitUntil(stopped, end)) return;
    // Taken from the computed end, not the clock, so late wake-ups do not add up.
    cursor = end;
    const auto bytes = static_cast<std::size_t>(block->count) * 2;
    if (!wavPath_.empty() && !file_.Append(reinterpret_cast<const std::uint8_t*>(block->samples), bytes)) {
      FileFailedNow();
    }
    queue_.Pop();
  }
}

std::unique_ptr<SoundSink> MakeNullSink() { return std::make_unique<WavFileSink>(); }

}  // namespace tarnvik
