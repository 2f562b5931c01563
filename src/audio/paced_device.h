#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/wav_file.h"
#include "audio/wave_out.h"

namespace tarnvik {

// An output that plays in real time without a card: a player thread of its own holds
// each buffer for as long as a card would take to play it, hands it to the sink (none,
// or a WAV file) and reports it done.
class PacedDevice : public WaveOut {
 public:
  // Told once, on the thread that found it, when the WAV file could not be created or
  // written; the device plays on without it.
  using FileFailureNotice = std::function<void(const std::string& error)>;

  PacedDevice() = default;  // discards what it plays
  explicit PacedDevice(std::string wavPath, FileFailureNotice notice = {});  // writes what it plays
  PacedDevice(const PacedDevice&) = delete;
  PacedDevice& operator=(const PacedDevice&) = delete;
  ~PacedDevice() override;

  int Open(int deviceIndex, const WaveFormat& format, WaveCallback callback,
           void* instance) override;
  int Pause() override;
  int Restart() override;
  int Prepare(WaveHeader& header) override;
  int Unprepare(WaveHeader& header) override;
  int Write(WaveHeader& header) override;
  int Reset() override;
  int Close() override;

  // Any thread. Set when the WAV file could not be created or written.
  bool FileFailed() const;
  std::string FileError() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    WaveHeader* header;
    Clock::time_point queued;
  };

  bool Queued(const WaveHeader& header) const;  // under mutex_
  void Run();
  void Report(std::unique_lock<std::mutex>& lock, WaveHeader* header, bool played);
  // Under mutex_: records the file's first failure and tells it with the lock released.
  void FileFailedUnlocking(std::unique_lock<std::mutex>& lock);

  const std::string wavPath_;  // empty: no file
  const FileFailureNotice notice_;
  WavFileWriter file_;         // the player's while it runs

  mutable std::mutex mutex_;
  std::condition_variable work_;     // to the player
  std::condition_variable settled_;  // to a waiting Reset
  bool open_ = false;
  bool paused_ = false;
  bool stop_ = false;
  bool resetPending_ = false;
  int sampleRate_ = 0;
  WaveCallback callback_ = nullptr;
  void* instance_ = nullptr;
  std::vector<Entry> queue_;
  // The card is free to play from here on: the end of the last buffer, or the restart.
  Clock::time_point cursor_;
  Clock::duration headPlayed_{};  // of the first buffer, before a pause stopped it
  Clock::time_point pausedAt_;
  std::uint64_t pauses_ = 0;  // a pause and restart between two looks still counts
  bool fileFailed_ = false;
  std::string fileError_;
  std::thread player_;
};

std::unique_ptr<WaveOut> MakeNullDevice();
std::unique_ptr<PacedDevice> MakePacedWavDevice(std::string path);

}  // namespace tarnvik
