#include "audio/sound.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

namespace tarnvik {

CSound::CSound(std::unique_ptr<WaveOut> device, SoundLog* log)
    : device_(std::move(device)), log_(log) {}

CSound::~CSound() {
  if (deviceOpen_) Close();
}

int CSound::Open(const WaveFormat& format, int bufferLength, int /*totalLimit*/, int deviceIndex) {
  underflow_.store(false);
  queued_.store(0);
  for (auto& mark : onDevice_) mark.store(false);
  fillIndex_ = fillPos_ = 0;
  // Whatever the last run left, the permits start as the two buffers besides the
  // first, which the writer fills.
  while (free_.try_acquire()) {
  }
  free_.release(kOutputBuffers - 1);
  format_ = format;
  bytesPerSample_ = format.bitsPerSample / 8 * format.channels;
  bufferBytes_ = bytesPerSample_ * bufferLength;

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
  if (underflow_.exchange(false)) {
    // One line however long the device ran dry; this block is dropped so the
    // engine catches up with the card.
    if (log_) log_->UnderflowLine(kUnderflowText);
    lastError = 0;
    return count;
  }
  const int total = count * format_.channels;
  for (int done = 0; done < total;) {
    done += Fill(samples + done, total - done);
    if (fillPos_ >= bufferBytes_ && !QueueFilled()) return -1;
  }
  return count;
}

int CSound::Fill(const double* samples, int values) noexcept {
  std::uint8_t* out = data_[fillIndex_].data() + fillPos_;
  const int n = std::min((bufferBytes_ - fillPos_) / 2, values);
  for (int i = 0; i < n; ++i) {
    const auto v = static_cast<std::uint16_t>(ToPcm16(samples[i]));
    out[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
    out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  fillPos_ += 2 * n;
  return n;
}

int CSound::Submit(int b) noexcept {
  // Counted before the device has it: it may report the buffer before Write returns.
  onDevice_[b].store(true);
  queued_.fetch_add(1);
  const int code = device_->Write(headers_[b]);
  if (code != 0) {
    onDevice_[b].store(false);
    queued_.fetch_sub(1);
  }
  return code;
}

bool CSound::QueueFilled() noexcept {
  int code = Submit(fillIndex_);
  if (code == 0 && paused_ && fillIndex_ >= 1) {
    paused_ = false;
    code = device_->Restart();
  }
  if (code != 0) {
    lastError = code;
    Close();
    return false;
  }
  fillPos_ = 0;
  fillIndex_ = (fillIndex_ + 1) % kOutputBuffers;
  if (!TakeFreeBuffer()) {
    lastError = kTimeoutError;
    Close();
    return false;
  }
  return true;
}

bool CSound::TakeFreeBuffer() noexcept {
  // The ring turns in order, so any free buffer means the next one is free. A permit
  // is at hand unless all three are queued: then this is where the engine sleeps.
  return free_.try_acquire_for(std::chrono::milliseconds(kBufferWaitMs));
}

void CSound::Callback(void* instance, int message, WaveHeader* header) noexcept {
  if (message != WAVE_MESSAGE_DONE) return;
  static_cast<CSound*>(instance)->BufferDone(header);
}

void CSound::BufferDone(WaveHeader* header) noexcept {
  for (int b = 0; b < kOutputBuffers; ++b) {
    if (header != &headers_[b]) continue;
    if (!onDevice_[b].exchange(false)) return;
    if (queued_.fetch_sub(1) == 1) underflow_.store(true);  // the device has played all it had
    free_.release();
    return;
  }
}

int CSound::WaitDone() {
  // Takes a permit per report, or one already free, until nothing is queued, then
  // gives them back: the count of free buffers stays true.
  int taken = 0;
  int result = lastError;
  while (queued_.load() > 0) {
    if (!free_.try_acquire_for(std::chrono::milliseconds(kBufferWaitMs))) {
      result = lastError = kTimeoutError;
      break;
    }
    ++taken;
  }
  if (taken > 0) free_.release(taken);
  return result;
}

void CSound::Close() {
  open_ = false;
  if (!deviceOpen_) return;
  if (lastError == 0 && fillPos_ > 0) {
    device_->Restart();
    paused_ = false;
    headers_[fillIndex_].bufferLength = fillPos_;
    if (Submit(fillIndex_) == 0) fillIndex_ = (fillIndex_ + 1) % kOutputBuffers;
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

}  // namespace tarnvik
