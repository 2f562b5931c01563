#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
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

// The sound card output: converts blocks to 16-bit PCM into a ring of three buffers
// on a wave output, and paces the engine by the device's buffer-done reports.
class CSound {
 public:
  CSound(std::unique_ptr<WaveOut> device, SoundLog* log);
  CSound(const CSound&) = delete;
  CSound& operator=(const CSound&) = delete;
  virtual ~CSound();

  // Engine thread. Returns an audio error code, 0 when ready.
  int Open(const WaveFormat& format, int bufferLength, int totalLimit, int deviceIndex);
  // real-time: count when taken (or dropped after an underflow), -1 with lastError set.
  int Write(const double* samples, int count) noexcept;
  // Plays out what was accepted, then releases the device. Harmless when closed.
  void Close();
  // Waits until the device has played every queued buffer; lastError, or 116.
  int WaitDone();

  bool IsOpen() const noexcept { return open_; }
  WaveOut* Device() const noexcept { return device_.get(); }

  int lastError = 0;

 private:
  static void Callback(void* instance, int message, WaveHeader* header);
  void BufferDone();
  // Queues the full buffer and waits when all three are queued; false after a failure.
  bool QueueFilled() noexcept;
  bool WaitForEvent();  // false on time-out

  std::unique_ptr<WaveOut> device_;
  SoundLog* log_;
  bool deviceOpen_ = false;
  bool open_ = false;

  // The automatic-reset event of the buffer-done report.
  std::mutex eventMutex_;
  std::condition_variable eventCondition_;
  bool eventSignalled_ = false;
  bool eventExists_ = false;

  std::mutex lock_;  // fillIndex_, queued_, waiting_ against the callback
  WaveFormat format_;
  int bytesPerSample_ = 2;
  int bufferBytes_ = 0;
  WaveHeader headers_[kOutputBuffers];
  std::vector<std::uint8_t> data_[kOutputBuffers];
  bool headerExists_[kOutputBuffers] = {};
  int fillIndex_ = 0;
  int fillPos_ = 0;
  int queued_ = 0;  // buffers on the device, not yet reported done
  bool waiting_ = false;
  std::atomic<bool> underflow_{false};
  bool paused_ = false;
};

// The text the operator sees for an audio error code; empty for 0.
const char* AudioErrorText(int code) noexcept;

// One sample as the card takes it: truncated toward zero, held within 16 bits.
std::int16_t ToPcm16(double value) noexcept;

}  // namespace tarnvik
