#include "audio/sound.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

namespace tarnvik {

CSound::CSound(std::unique_ptr<WaveOut> device, SoundLog* log)
    : device_(std::move(device)), log_(log) {}

CSound::~CSound() {
  if (deviceOpen_ || eventExists_) Close();
}

int CSound::Open(const WaveFormat& format, int bufferLength, int /*totalLimit*/, int deviceIndex) {
  waiting_ = false;
  underflow_.store(false);
  fillIndex_ = fillPos_ = queued_ = 0;
  format_ = format;
  bytesPerSample_ = format.bitsPerSample / 8 * format.channels;
  bufferBytes_ = bytesPerSample_ * bufferLength;

  {
    std::lock_guard lock(eventMutex_);
    eventSignalled_ = false;
    eventExists_ = true;
  }

  if (!device_) {
    Close();
    return lastError = WAVE_NO_DRIVER;
  }
  int code = device_->Open(deviceIndex, format_, &CSound::Callback, this);
  if (code != 0) {
    Close();
    return lastError = code;
  }
  deviceOpen_ = true;
  code = device_->Pause();
  if (code != 0) {
    Close();
    return lastError = code;
  }
  for (int b = 0; b < kOutputBuffers; ++b) {
    try {
      data_[b].assign(static_cast<std::size_t>(std::max(bufferBytes_, 0)), 0);
    } catch (const std::bad_alloc&) {
      Close();
      return lastError = kMemoryError;
    }
    headers_[b] = WaveHeader{};
    headers_[b].data = data_[b].data();
    headers_[b].bufferLength = bufferBytes_;
    headerExists_[b] = true;
    code = device_->Prepare(headers_[b]);
    if (code != 0) {
      Close();
      return lastError = code;
    }
  }
  open_ = true;
  paused_ = true;
  return 0;
}

int CSound::Write(const double* samples, int count) noexcept {
  if (!open_) {
    lastError = kNotOpenError;
    return -1;
  }
  if (underflow_.load()) {
    // One line however long the device ran dry; this block is dropped so the
    // engine catches up with the card.
    if (log_) log_->UnderflowLine(kUnderflowText);
    lastError = 0;
    underflow_.store(false);
    return count;
  }
  const int total = count * format_.channels;
  int done = 0;
  while (done < total) {
    std::uint8_t* out = data_[fillIndex_].data() + fillPos_;
    const int room = (bufferBytes_ - fillPos_) / 2;
    const int n = std::min(room, total - done);
    for (int i = 0; i < n; ++i) {
      const auto v = static_cast<std::uint16_t>(ToPcm16(samples[done + i]));
      out[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
      out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    done += n;
    fillPos_ += 2 * n;
    if (fillPos_ >= bufferBytes_ && !QueueFilled()) return -1;
  }
  return count;
}

bool CSound::QueueFilled() noexcept {
  {
    std::lock_guard lock(lock_);
    ++queued_;
  }
  int code = device_->Write(headers_[fillIndex_]);
  if (code != 0) {
    std::lock_guard lock(lock_);
    --queued_;
  } else if (paused_ && fillIndex_ >= 1) {
    paused_ = false;
    code = device_->Restart();
  }
  if (code != 0) {
    lastError = code;
    Close();
    return false;
  }
  fillPos_ = 0;
  std::unique_lock lock(lock_);
  fillIndex_ = (fillIndex_ + 1) % kOutputBuffers;
  // Counted, not read off the ring's indices: a device may finish a buffer before the
  // index has moved on, and then "all queued" and "none queued" look alike.
  if (queued_ < kOutputBuffers) return true;
  waiting_ = true;
  lock.unlock();
  if (!WaitForEvent()) {
    lastError = kTimeoutError;
    Close();
    return false;
  }
  return true;
}

void CSound::Callback(void* instance, int message, WaveHeader* /*header*/) {
  if (message != WAVE_MESSAGE_DONE) return;
  static_cast<CSound*>(instance)->BufferDone();
}

void CSound::BufferDone() {
  bool wake = false;
  {
    std::lock_guard lock(lock_);
    if (queued_ > 0) --queued_;
    if (queued_ == 0) underflow_.store(true);  // the device has played all it had
    if (waiting_) {
      waiting_ = false;
      wake = true;
    }
  }
  if (wake) {
    std::lock_guard lock(eventMutex_);
    eventSignalled_ = true;
    eventCondition_.notify_one();
  }
}

bool CSound::WaitForEvent() {
  std::unique_lock lock(eventMutex_);
  const bool signalled = eventCondition_.wait_for(lock, std::chrono::milliseconds(kBufferWaitMs),
                                                  [this] { return eventSignalled_; });
  eventSignalled_ = false;
  return signalled;
}

int CSound::WaitDone() {
  for (;;) {
    std::unique_lock lock(lock_);
    if (queued_ == 0) return lastError;
    waiting_ = true;
    lock.unlock();
    if (!WaitForEvent()) return lastError = kTimeoutError;
  }
}

void CSound::Close() {
  open_ = false;
  if (deviceOpen_) {
    if (lastError == 0 && fillPos_ > 0) {
      device_->Restart();
      paused_ = false;
      headers_[fillIndex_].bufferLength = fillPos_;
      {
        std::lock_guard lock(lock_);
        ++queued_;
      }
      if (device_->Write(headers_[fillIndex_]) == 0) {
        std::lock_guard lock(lock_);
        fillIndex_ = (fillIndex_ + 1) % kOutputBuffers;
      } else {
        std::lock_guard lock(lock_);
        --queued_;
      }
      fillPos_ = 0;
    }
    // A device still paused (Stop before the second buffer) would never play out.
    if (paused_) {
      device_->Restart();
      paused_ = false;
    }
    lastError = WaitDone();
    device_->Reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int b = 0; b < kOutputBuffers; ++b) {
      if (headerExists_[b] && headers_[b].prepared) device_->Unprepare(headers_[b]);
      std::vector<std::uint8_t>().swap(data_[b]);
      headers_[b] = WaveHeader{};
      headerExists_[b] = false;
    }
    device_->Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    deviceOpen_ = false;
  }
  std::lock_guard lock(eventMutex_);
  eventExists_ = false;
}

}  // namespace tarnvik
