#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "audio/block_queue.h"
#include "audio/sound_sink.h"
#include "audio/wav_file.h"

namespace tarnvik {

// An output for rendering to a WAV file faster than real time: a block plays only when
// the driver calls PlayNext, on the driver's thread. The engine's Write never takes the
// driver's lock; Open and Close do, so that a block is never taken from under a driver.
class DrivenRenderSink : public SoundSink {
 public:
  // sampleLimit < 0: no limit; samples past it play but are not written.
  DrivenRenderSink(std::string path, std::int64_t sampleLimit);
  DrivenRenderSink(const DrivenRenderSink&) = delete;
  DrivenRenderSink& operator=(const DrivenRenderSink&) = delete;
  ~DrivenRenderSink() override;

  // Stands for the one default device: -1 or 0.
  AudioFailure Open(int device, int sampleRate, int blockSamples) override;
  AudioFailure Write(std::span<const std::int16_t> block) noexcept override;
  // From here on a block plays however few are queued: the engine writes no more.
  AudioFailure Drain() noexcept override;
  // Ends a waiting PlayNext.
  void Close() noexcept override;
  std::uint64_t Underflows() const noexcept override { return queue_.Underflows(); }

  // Waits until minimumQueued blocks are queued and playing (or fewer, once the engine
  // drains), then plays the oldest and writes it to the file, on this thread. Returns
  // its samples, or 0 on time-out and at once after a Close this driver has not yet seen.
  int PlayNext(int minimumQueued, std::chrono::milliseconds timeout);
  // Waits as PlayNext does, without playing: true once the next PlayNext with the same
  // minimum would play at once. The renderer runs the station's timers in between, while
  // the engine waits for the sink.
  bool WaitUntilPlayable(int minimumQueued, std::chrono::milliseconds timeout);

  std::int64_t SamplesPlayed() const;
  // A failing file does not stop the sink: it keeps playing.
  bool FileFailed() const;
  std::string FileError() const;

 private:
  bool Playable(int minimumQueued) const noexcept;

  const std::string path_;
  const std::int64_t sampleLimit_;
  BlockQueue queue_;
  bool failed_ = false;                 // the engine's: a Write or Drain timed out
  std::atomic<bool> open_{false};
  std::atomic<bool> draining_{false};
  std::atomic<std::uint64_t> closes_{0};
  std::uint64_t closesSeen_ = 0;        // the driver's

  mutable std::mutex mutex_;  // the file, and the blocks against Open and Close
  WavFileWriter file_;
  std::int64_t samplesPlayed_ = 0;
  bool fileFailed_ = false;
  std::string fileError_;
};

}  // namespace tarnvik
