/*
 * Plays queued buffers into a WAV file at the pace of a driver thread: Write appends to the queue,
 * PlayNext takes the oldest buffer, writes it and reports it done. Reset and Close empty the queue
 * by the same reports on their own thread. One mutex guards the state, and one condition variable
 * wakes all waiters, each testing its own condition. Since the mutex is released during a
 * callback, reporting_ keeps the other thread from starting a report meanwhile. The callback must
 * not call Reset or Close, which would wait for that very report to end.
 */
#include "audio/driven_wav_device.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "audio/device_rules.h"

namespace tarnvik {

DrivenWavDevice::DrivenWavDevice(std::string path, std::int64_t sampleLimit)
    : path_(std::move(path)), sampleLimit_(sampleLimit) {}

// On a device that is not open Close just returns an error code. On an open one it still reports
// the queued buffers, so the callback's instance must be alive here.
DrivenWavDevice::~DrivenWavDevice() { Close(); }

int DrivenWavDevice::Open(int deviceIndex, const WaveFormat& format, WaveCallback callback,
                          void* instance) {
  if (const int code = CheckOpenRequest(deviceIndex, format); code != WAVE_OK) return code;
  std::lock_guard lock(mutex_);
  if (open_) return WAVE_ALLOCATED;
  // Cleared at Open and not at Close, so the count and the file error can still be read after the
  // device is closed. The reset counters are not touched: a driver still learns of a Close that
  // was followed by a new Open.
  samplesPlayed_ = 0;
  fileFailed_ = false;
  fileError_.clear();
  if (!file_.Create(path_, format.samplesPerSecond, sampleLimit_)) {
    fileFailed_ = true;
    fileError_ = file_.Error();
    return WAVE_NOT_ENABLED;
  }
  open_ = true;
  paused_ = false;
  callback_ = callback;
  instance_ = instance;
  queue_.clear();
  queue_.reserve(kQueueReserve);
  return WAVE_OK;
}

int DrivenWavDevice::Pause() {
  std::lock_guard lock(mutex_);
  if (!open_) return WAVE_INVALID_HANDLE;
  // No notify: a pause cannot make any waiter's condition true.
  paused_ = true;
  return WAVE_OK;
}

int DrivenWavDevice::Restart() {
  std::lock_guard lock(mutex_);
  if (!open_) return WAVE_INVALID_HANDLE;
  paused_ = false;
  changed_.notify_all();
  return WAVE_OK;
}

int DrivenWavDevice::Prepare(WaveHeader& header) {
  std::lock_guard lock(mutex_);
  if (!open_) return WAVE_INVALID_HANDLE;
  return PrepareBuffer(header);
}

int DrivenWavDevice::Unprepare(WaveHeader& header) {
  std::lock_guard lock(mutex_);
  if (!open_) return WAVE_INVALID_HANDLE;
  // A buffer leaves the queue before its report, so the callback may already unprepare it or write
  // it again.
  if (std::find(queue_.begin(), queue_.end(), &header) != queue_.end()) return WAVE_HANDLE_BUSY;
  header.prepared = false;
  return WAVE_OK;
}

int DrivenWavDevice::Write(WaveHeader& header) {
  std::lock_guard lock(mutex_);
  if (!open_) return WAVE_INVALID_HANDLE;
  if (!header.prepared) return WAVE_INVALID_PARAMETER;
  if (std::find(queue_.begin(), queue_.end(), &header) != queue_.end()) return WAVE_HANDLE_BUSY;
  queue_.push_back(&header);
  changed_.notify_all();
  return WAVE_OK;
}

void DrivenWavDevice::WaitUntilNotReporting(std::unique_lock<std::mutex>& lock) {
  // One report at a time keeps them in queue order across the two threads.
  changed_.wait(lock, [this] { return !reporting_; });
}

void DrivenWavDevice::ReportUnlocked(std::unique_lock<std::mutex>& lock, WaveHeader* header) {
  // The callback is the owning output's code: no lock of ours is held across it.
  const WaveCallback callback = callback_;
  void* const instance = instance_;
  lock.unlock();
  if (callback != nullptr) callback(instance, WAVE_MESSAGE_DONE, header);
  lock.lock();
}

int DrivenWavDevice::Reset() {
  std::unique_lock lock(mutex_);
  if (!open_) return WAVE_INVALID_HANDLE;
  WaitUntilNotReporting(lock);
  // Raised before the reports, so a PlayNext that is waiting returns 0 instead of running into its
  // time-out.
  ++resets_;
  // Stays set over the whole loop, so PlayNext cannot take a buffer from the middle of the queue
  // between two reports.
  reporting_ = true;
  changed_.notify_all();
  // The queue is looked at afresh after each report, so a buffer written during a callback is
  // reported too.
  while (!queue_.empty()) {
    WaveHeader* header = queue_.front();
    queue_.erase(queue_.begin());
    ReportUnlocked(lock, header);
  }
  reporting_ = false;
  changed_.notify_all();
  return WAVE_OK;
}

int DrivenWavDevice::Close() {
  {
    std::lock_guard lock(mutex_);
    if (!open_) return WAVE_INVALID_HANDLE;
  }
  // Reset takes the mutex itself, and the mutex is not recursive, so the check above has to
  // release it first.
  Reset();
  std::unique_lock lock(mutex_);
  // The lock was free for a moment after Reset, and PlayNext may have begun another report; the
  // file must not be finished under it.
  WaitUntilNotReporting(lock);
  open_ = false;
  ++resets_;
  changed_.notify_all();
  // An earlier write error is kept, as it tells more than the failure to finish that may follow
  // from it.
  if (!file_.Finish() && !fileFailed_) {
    fileFailed_ = true;
    fileError_ = file_.Error();
  }
  return WAVE_OK;
}

bool DrivenWavDevice::WaitUntilPlayable(int minimumQueued, std::chrono::milliseconds timeout) {
  // At least one, also for zero or a negative number, because PlayNext takes the front of the
  // queue without a further check.
  const auto wanted = static_cast<std::size_t>(std::max(minimumQueued, 1));
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    return open_ && !paused_ && !reporting_ && queue_.size() >= wanted;
  });
}

int DrivenWavDevice::PlayNext(int minimumQueued, std::chrono::milliseconds timeout) {
  const auto wanted = static_cast<std::size_t>(std::max(minimumQueued, 1));
  std::unique_lock lock(mutex_);
  const bool woken = changed_.wait_for(lock, timeout, [&] {
    return resets_ != resetsSeen_ ||
           (open_ && !paused_ && !reporting_ && queue_.size() >= wanted);
  });
  if (!woken) return 0;
  // A reset goes before a playable buffer. Close raises the counter twice, once through its Reset,
  // but the assignment catches up with both, so a driver that comes afterwards gets a single 0 for
  // them.
  if (resets_ != resetsSeen_) {
    // Also when the Reset came before this call: the driver learns of it either way.
    resetsSeen_ = resets_;
    return 0;
  }
  WaveHeader* header = queue_.front();
  queue_.erase(queue_.begin());
  const int samples = SamplesOf(*header);
  // Written before the report, because the owner may refill the buffer as soon as it is told. An
  // odd last byte is left out: 4097 bytes are 2048 samples, and 4096 bytes are written.
  if (!file_.Append(header->data, static_cast<std::size_t>(samples) * 2) && !fileFailed_) {
    fileFailed_ = true;
    fileError_ = file_.Error();
  }
  samplesPlayed_ += samples;
  // Set before the lock is released for the callback, so a Reset on another thread waits and its
  // reports come after this one.
  reporting_ = true;
  ReportUnlocked(lock, header);
  reporting_ = false;
  changed_.notify_all();
  return samples;
}

std::int64_t DrivenWavDevice::SamplesPlayed() const {
  std::lock_guard lock(mutex_);
  return samplesPlayed_;
}

bool DrivenWavDevice::FileFailed() const {
  std::lock_guard lock(mutex_);
  return fileFailed_;
}

std::string DrivenWavDevice::FileError() const {
  std::lock_guard lock(mutex_);
  return fileError_;
}

}  // namespace tarnvik
