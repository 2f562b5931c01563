#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "audio/block_queue.h"
#include "audio/sound_sink.h"
#include "audio/wav_file.h"

namespace tarnvik {

// An output that plays in real time without a card: a player thread of its own holds
// each block for as long as a card would take to play it, then writes it to the WAV
// file (or a named pipe), or nowhere.
class WavFileSink : public SoundSink {
 public:
  // Told once, on the thread that found it, when the WAV file could not be created or
  // written; the sink plays on without it.
  using FileFailureNotice = std::function<void(const std::string& error)>;

  WavFileSink() = default;  // discards what it plays
  explicit WavFileSink(std::string wavPath, FileFailureNotice notice = {});  // writes what it plays
  WavFileSink(const WavFileSink&) = delete;
  WavFileSink& operator=(const WavFileSink&) = delete;
  ~WavFileSink() override;

  // Stands for the one default device: -1 or 0.
  AudioFailure Open(int device, int sampleRate, int blockSamples) override;
  AudioFailure Write(std::span<const std::int16_t> block) noexcept override;
  AudioFailure Drain() noexcept override;
  void Close() noexcept override;
  std::uint64_t Underflows() const noexcept override { return queue_.Underflows(); }

  // Any thread. Set when the WAV file could not be created or written.
  bool FileFailed() const;
  std::string FileError() const;

 private:
  using Clock = BlockQueue::Clock;

  void Run() noexcept;
  // Records the file's first failure and tells it.
  void FileFailedNow();

  const std::string wavPath_;  // empty: no file
  const FileFailureNotice notice_;
  WavFileWriter file_;  // the player's while it runs
  BlockQueue queue_;
  int sampleRate_ = 0;
  bool open_ = false;
  bool failed_ = false;  // a Write or Drain timed out
  std::atomic<bool> stop_{false};
  std::thread player_;

  mutable std::mutex errorMutex_;  // the file's failure, read from any thread
  bool fileFailed_ = false;
  std::string fileError_;
};

std::unique_ptr<SoundSink> MakeNullSink();

}  // namespace tarnvik
