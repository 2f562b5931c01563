#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "audio/wav_file.h"
#include "audio/wave_out.h"

namespace tarnvik {

// An output for rendering to a WAV file faster than real time: a buffer plays only
// when the driver calls PlayNext, on the driver's thread. Not real-time: Write and
// Reset may wait for a PlayNext writing the file.
class DrivenWavDevice : public WaveOut {
 public:
  // sampleLimit < 0: no limit; samples past it play but are not written.
  DrivenWavDevice(std::string path, std::int64_t sampleLimit);
  DrivenWavDevice(const DrivenWavDevice&) = delete;
  DrivenWavDevice& operator=(const DrivenWavDevice&) = delete;
  ~DrivenWavDevice() override;

  int Open(int deviceIndex, const WaveFormat& format, WaveCallback callback,
           void* instance) override;
  int Pause() override;
  int Restart() override;
  int Prepare(WaveHeader& header) override;
  int Unprepare(WaveHeader& header) override;
  int Write(WaveHeader& header) override;
  // Reports the queued buffers done on the calling thread, and ends a waiting PlayNext.
  int Reset() override;
  int Close() override;

  // Waits until the device is open, not paused and holds minimumQueued buffers, then
  // plays the oldest and reports it done on this thread. Returns its samples, or 0 on
  // time-out and at once after a Reset or Close this driver has not yet seen.
  int PlayNext(int minimumQueued, std::chrono::milliseconds timeout);
  // Waits as PlayNext does, without playing: true once the next PlayNext with the same
  // minimum would play at once. The renderer runs the station's timers in between, while
  // the engine waits for the device.
  bool WaitUntilPlayable(int minimumQueued, std::chrono::milliseconds timeout);

  std::int64_t SamplesPlayed() const;
  // A failing file does not stop the device: it keeps playing and reporting.
  bool FileFailed() const;
  std::string FileError() const;

 private:
  void WaitUntilNotReporting(std::unique_lock<std::mutex>& lock);
  // Reports one buffer done with the lock released for the call.
  void ReportUnlocked(std::unique_lock<std::mutex>& lock, WaveHeader* header);

  const std::string path_;
  const std::int64_t sampleLimit_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  bool paused_ = false;
  bool reporting_ = false;  // a done report is on its way, unlocked
  std::uint64_t resets_ = 0;
  std::uint64_t resetsSeen_ = 0;  // by PlayNext
  WaveCallback callback_ = nullptr;
  void* instance_ = nullptr;
  std::vector<WaveHeader*> queue_;
  WavFileWriter file_;
  std::int64_t samplesPlayed_ = 0;
  bool fileFailed_ = false;
  std::string fileError_;
};

}  // namespace tarnvik
