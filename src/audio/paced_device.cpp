/*
 * Times playback against the steady clock, with no hardware behind it. Callers only change the
 * queue and flags under mutex_ and wake the player through work_; Run, on the player thread,
 * decides when the head buffer ends, then has Report append it to the file and call the owner
 * back. Open must come first, since the other calls return WAVE_INVALID_HANDLE until then. Reset
 * and Close wait for the player, so neither may be called from the done callback, which runs on
 * that thread.
 */
#include "audio/paced_device.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <system_error>
#include <utility>

#include "audio/device_rules.h"

namespace tarnvik {
namespace {

// Two bytes make a sample, hence half a second's nanoseconds per byte: 3200 bytes at 16000 Hz give
// 100 ms. The 64-bit product keeps the multiplication from overflowing int.
std::chrono::nanoseconds PlayTime(int bytes, int sampleRate) {
  return std::chrono::nanoseconds(std::int64_t{bytes} * 500'000'000 / sampleRate);
}

}  // namespace

PacedDevice::PacedDevice(std::string wavPath, FileFailureNotice notice)
    : wavPath_(std::move(wavPath)), notice_(std::move(notice)) {}

// A std::thread destroyed while joinable ends the program, so Close joins it; on a device that is
// not open it just returns.
PacedDevice::~PacedDevice() { Close(); }

int PacedDevice::Open(int deviceIndex, const WaveFormat& format, WaveCallback callback,
                      void* instance) {
  if (const int code = CheckOpenRequest(deviceIndex, format); code != WAVE_OK) return code;
  std::unique_lock lock(mutex_);
  if (open_) return WAVE_ALLOCATED;
  fileFailed_ = false;
  fileError_.clear();
  if (!wavPath_.empty() && !file_.Create(wavPath_, format.samplesPerSecond)) {
    FileFailedUnlocking(lock);
    return WAVE_NOT_ENABLED;
  }
  paused_ = stop_ = resetPending_ = false;
  sampleRate_ = format.samplesPerSecond;
  callback_ = callback;
  instance_ = instance;
  queue_.clear();
  queue_.reserve(kQueueReserve);
  cursor_ = Clock::now();
  headPlayed_ = {};
  try {
    // The player blocks on mutex_ until Open returns, so it starts with all the state above in
    // place.
    player_ = std::thread(&PacedDevice::Run, this);
  } catch (const std::system_error&) {
    file_.Finish();
    return WAVE_NO_MEMORY;
  }
  open_ = true;
  return WAVE_OK;
}

int PacedDevice::Pause() {
  std::lock_guard lock(mutex_);
  if (!open_) return WAVE_INVALID_HANDLE;
  if (!paused_) {
    paused_ = true;
    pausedAt_ = Clock::now();
    // Counted besides the flag so that the player notices a pause even if Restart has cleared
    // paused_ before it wakes.
    ++pauses_;
    work_.notify_one();
  }
  return WAVE_OK;
}

int PacedDevice::Restart() {
  std::lock_guard lock(mutex_);
  if (!open_) return WAVE_INVALID_HANDLE;
  if (paused_) {
    paused_ = false;
    // The rest of an interrupted buffer is timed from now; headPlayed_ keeps what was already
    // heard.
    cursor_ = Clock::now();
    work_.notify_one();
  }
  return WAVE_OK;
}

int PacedDevice::Prepare(WaveHeader& header) {
  std::lock_guard lock(mutex_);
  if (!open_) return WAVE_INVALID_HANDLE;
  return PrepareBuffer(header);
}

int PacedDevice::Unprepare(WaveHeader& header) {
  std::lock_guard lock(mutex_);
  if (!open_) return WAVE_INVALID_HANDLE;
  // The player takes a buffer off the queue before reporting it, so the done callback may
  // unprepare it or write it again.
  if (Queued(header)) return WAVE_HANDLE_BUSY;
  header.prepared = false;
  return WAVE_OK;
}

int PacedDevice::Write(WaveHeader& header) {
  std::lock_guard lock(mutex_);
  if (!open_) return WAVE_INVALID_HANDLE;
  if (!header.prepared) return WAVE_INVALID_PARAMETER;
  if (Queued(header)) return WAVE_HANDLE_BUSY;
  queue_.push_back({&header, Clock::now()});
  work_.notify_one();
  return WAVE_OK;
}

bool PacedDevice::Queued(const WaveHeader& header) const {
  return std::any_of(queue_.begin(), queue_.end(),
                     [&](const Entry& e) { return e.header == &header; });
}

int PacedDevice::Reset() {
  std::unique_lock lock(mutex_);
  if (!open_) return WAVE_INVALID_HANDLE;
  // The player reports the rest itself, after any buffer it is reporting now: the
  // order holds, and nothing is reported once Reset has returned.
  resetPending_ = true;
  work_.notify_one();
  settled_.wait(lock, [this] { return !resetPending_; });
  return WAVE_OK;
}

int PacedDevice::Close() {
  {
    std::lock_guard lock(mutex_);
    if (!open_) return WAVE_INVALID_HANDLE;
  }
  Reset();
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    open_ = false;
    work_.notify_one();
  }
  player_.join();
  // Only after the join, because the player appends to file_ without holding mutex_.
  if (!wavPath_.empty() && !file_.Finish()) {
    std::unique_lock lock(mutex_);
    FileFailedUnlocking(lock);
  }
  return WAVE_OK;
}

// Returns with the lock released after a first failure, but still held if one was already
// recorded, so callers must not touch guarded state afterwards.
void PacedDevice::FileFailedUnlocking(std::unique_lock<std::mutex>& lock) {
  if (fileFailed_) return;
  fileFailed_ = true;
  fileError_ = file_.Error();
  const std::string error = fileError_;
  // Unlocked: the notice is the owner's, and may take locks of its own.
  lock.unlock();
  if (notice_) notice_(error);
}

bool PacedDevice::FileFailed() const {
  std::lock_guard lock(mutex_);
  return fileFailed_;
}

std::string PacedDevice::FileError() const {
  std::lock_guard lock(mutex_);
  return fileError_;
}

void PacedDevice::Run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (resetPending_) {
      headPlayed_ = {};
      while (!queue_.empty()) {
        WaveHeader* header = queue_.front().header;
        queue_.erase(queue_.begin());
        Report(lock, header, false);
      }
      resetPending_ = false;
      settled_.notify_all();
      continue;
    }
    if (paused_ || queue_.empty()) {
      // Needs no predicate: the loop checks every condition again after any wake-up.
      work_.wait(lock);
      continue;
    }
    // A copy, because a Write during the wait below may reallocate the queue.
    const Entry head = queue_.front();
    // A buffer queued after the card ran dry starts when it comes: the card played
    // silence meanwhile and does not catch up.
    const auto start = std::max(cursor_, head.queued);
    const auto end = start + PlayTime(head.header->bufferLength, sampleRate_) - headPlayed_;
    const auto pauses = pauses_;
    if (work_.wait_until(lock, end, [&] { return stop_ || resetPending_ || pauses_ != pauses; })) {
      // A 100 ms buffer paused after 30 ms adds 30 here and ends 70 ms after the restart. The
      // clamp covers a pause made before the start or after the end.
      if (pauses_ != pauses) headPlayed_ += std::clamp(pausedAt_, start, end) - start;
      continue;
    }
    queue_.erase(queue_.begin());
    // Set to the computed end, not the current time, so late wake-ups do not add up to drift.
    cursor_ = end;
    headPlayed_ = {};
    Report(lock, head.header, true);
  }
}

void PacedDevice::Report(std::unique_lock<std::mutex>& lock, WaveHeader* header, bool played) {
  // Unlocked: the engine's Write takes this lock and must not wait for the disk, and
  // no lock of ours is held across the owning output's callback.
  const WaveCallback callback = callback_;
  void* const instance = instance_;
  lock.unlock();
  const auto bytes = static_cast<std::size_t>(header->bufferLength);
  // Buffers flushed by a reset come with played false and stay out of the file.
  if (played && !wavPath_.empty() && !file_.Append(header->data, bytes)) {
    std::unique_lock relock(mutex_);
    FileFailedUnlocking(relock);
  }
  if (callback != nullptr) callback(instance, WAVE_MESSAGE_DONE, header);
  lock.lock();
}

std::unique_ptr<WaveOut> MakeNullDevice() { return std::make_unique<PacedDevice>(); }

std::unique_ptr<PacedDevice> MakePacedWavDevice(std::string path) {
  return std::make_unique<PacedDevice>(std::move(path));
}

}  // namespace tarnvik
