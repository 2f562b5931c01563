#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <semaphore>
#include <vector>

#include "audio/wave_out.h"

namespace tarnvik {

// Where the output reports an underflow; called on the engine thread, so an
// implementation posts the line and never waits.
class SoundLog {
 public:
  virtual ~SoundLog() = default;
  virtual void UnderflowLine(const char* text) noexcept = 0;
};

inline constexpr const char* kUnderflowText = "ERROR - Output buffers Underflowed";
inline constexpr int kOutputBuffers = 3;
inline constexpr int kBufferWaitMs = 2000;

// The output's own audio error codes.
inline constexpr int kMemoryError = 100;
inline constexpr int kNotOpenError = 114;
inline constexpr int kTimeoutError = 116;
inline constexpr int kNoDeviceError = 118;  // the system has no output device at all

// The sound card output: converts blocks to 16-bit PCM into a ring of three buffers
// on a wave output, and paces the engine by the device's buffer-done reports.
//
// The buffer-done report takes no lock and never waits. Each buffer is marked and
// counted before the device sees it; a report clears the mark (so a buffer reported
// twice, or not ours, frees nothing), lowers the count and releases one permit of
// free_. Its permits are the buffers neither queued nor being filled: a report while
// nobody waits is neither lost nor a stale wake-up, it stays a free buffer.
class CSound {
 public:
  CSound(std::unique_ptr<WaveOut> device, SoundLog* log);
  CSound(const CSound&) = delete;
  CSound& operator=(const CSound&) = delete;
  virtual ~CSound();

  // Engine thread. Returns an audio error code, 0 when ready.
  int Open(const WaveFormat& format, int bufferLength, int totalLimit, int deviceIndex);
  // Engine thread: converts and queues the block. With all three buffers queued it
  // sleeps until the card finishes one, at most kBufferWaitMs: the engine's one
  // intended wait, which paces it. Count when taken (or dropped after an underflow),
  // -1 with lastError set.
  int Write(const double* samples, int count) noexcept;
  // Plays out what was accepted, then releases the device. Harmless when closed.
  void Close();
  // Waits until the device has played every queued buffer; lastError, or 116.
  int WaitDone();

  bool IsOpen() const noexcept { return open_; }
  WaveOut* Device() const noexcept { return device_.get(); }

  int lastError = 0;

 private:
  // real-time: the device's thread, or inside a device call.
  static void Callback(void* instance, int message, WaveHeader* header) noexcept;
  // real-time: atomics and one semaphore release.
  void BufferDone(WaveHeader* header) noexcept;
  // real-time: converts into the fill buffer up to its end; returns the values taken.
  int Fill(const double* samples, int values) noexcept;
  // Hands buffer b to the device, counted first; the device's code.
  int Submit(int b) noexcept;
  // Queues the full buffer and takes the next, waiting for it; false after a failure.
  bool QueueFilled() noexcept;
  bool TakeFreeBuffer() noexcept;  // false on time-out

  std::unique_ptr<WaveOut> device_;
  SoundLog* log_;
  bool deviceOpen_ = false;
  bool open_ = false;

  WaveFormat format_;
  int bytesPerSample_ = 2;
  int bufferBytes_ = 0;
  WaveHeader headers_[kOutputBuffers];
  std::vector<std::uint8_t> data_[kOutputBuffers];
  bool headerExists_[kOutputBuffers] = {};
  int fillIndex_ = 0;
  int fillPos_ = 0;
  bool paused_ = false;

  // Shared with the report.
  std::atomic<bool> onDevice_[kOutputBuffers] = {};
  std::atomic<int> queued_{0};  // buffers on the device, not yet reported done
  std::atomic<bool> underflow_{false};
  std::counting_semaphore<kOutputBuffers> free_{0};
};

// The text the operator sees for an audio error code; empty for 0.
const char* AudioErrorText(int code) noexcept;

// One sample as the card takes it: truncated toward zero, held within 16 bits.
std::int16_t ToPcm16(double value) noexcept;

}  // namespace tarnvik
