#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "audio/wave_out.h"

namespace tarnvik::testkit {

// A wave output the test plays by hand: buffers stay queued until Complete() reports
// the oldest one done, from the calling (test) thread, as a device thread would.
class FakeWaveOut : public WaveOut {
 public:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> calls;             // "open", "pause", "restart", "write", ...
    std::vector<std::vector<std::int16_t>> played;  // buffers as queued, in order
    std::vector<std::vector<std::int16_t>> finished;  // buffers as they were when done
    std::deque<WaveHeader*> queue;
    bool paused = false;
    int openResult = 0, prepareResult = 0, writeResult = 0;
    int openedDevice = -2;
    bool closed = false;
    bool instant = false;  // finishes each buffer the moment it may play
    // Run inside every Write once the buffer is queued, unlocked, on the writer's thread.
    std::function<void(WaveHeader&)> onWrite;
  };

  explicit FakeWaveOut(Shared& shared) : s_(shared) {}

  int Open(int deviceIndex, const WaveFormat&, WaveCallback callback, void* instance) override {
    std::lock_guard lock(s_.mutex);
    Note("open");
    if (s_.openResult != 0) return s_.openResult;
    s_.openedDevice = deviceIndex;
    callback_ = callback;
    instance_ = instance;
    return 0;
  }
  int Pause() override { return Set("pause", true); }
  int Restart() override {
    Set("restart", false);
    if (s_.instant)
      while (Complete()) {
      }
    return 0;
  }
  int Prepare(WaveHeader& h) override {
    std::lock_guard lock(s_.mutex);
    Note("prepare");
    if (s_.prepareResult != 0) return s_.prepareResult;
    h.prepared = true;
    return 0;
  }
  int Unprepare(WaveHeader& h) override {
    std::lock_guard lock(s_.mutex);
    h.prepared = false;
    Note("unprepare");
    return 0;
  }
  int Write(WaveHeader& h) override {
    std::unique_lock lock(s_.mutex);
    Note("write");
    if (s_.writeResult != 0) return s_.writeResult;
    s_.played.push_back(Samples(h));
    s_.queue.push_back(&h);
    if (s_.instant && !s_.paused) {
      s_.queue.pop_back();
      s_.finished.push_back(Samples(h));
      lock.unlock();
      callback_(instance_, WAVE_MESSAGE_DONE, &h);
      lock.lock();
    }
    if (s_.onWrite) {
      const auto hook = s_.onWrite;
      lock.unlock();
      hook(h);
      lock.lock();
    }
    return 0;
  }
  int Reset() override {
    std::unique_lock lock(s_.mutex);
    Note("reset");
    while (!s_.queue.empty()) {
      WaveHeader* h = s_.queue.front();
      s_.queue.pop_front();
      lock.unlock();
      callback_(instance_, WAVE_MESSAGE_DONE, h);
      lock.lock();
    }
    return 0;
  }
  int Close() override {
    std::lock_guard lock(s_.mutex);
    Note("close");
    s_.closed = true;
    return 0;
  }

  // Test thread: the device finished its oldest buffer. False when none is queued or
  // the device is paused.
  bool Complete() {
    std::unique_lock lock(s_.mutex);
    if (s_.queue.empty() || s_.paused) return false;
    WaveHeader* h = s_.queue.front();
    s_.queue.pop_front();
    s_.finished.push_back(Samples(*h));
    lastDone_ = h;
    lock.unlock();
    callback_(instance_, 958, h);  // a notification that is not buffer-done: ignored
    callback_(instance_, WAVE_MESSAGE_DONE, h);
    return true;
  }

  // Test thread: a faulty device's report of a buffer it does not hold.
  void ReportAgain() { callback_(instance_, WAVE_MESSAGE_DONE, lastDone_); }
  void ReportForeign() {
    static WaveHeader stranger;
    callback_(instance_, WAVE_MESSAGE_DONE, &stranger);
  }

 private:
  int Set(const char* call, bool paused) {
    std::lock_guard lock(s_.mutex);
    Note(call);
    s_.paused = paused;
    return 0;
  }
  static std::vector<std::int16_t> Samples(const WaveHeader& h) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(h.bufferLength / 2));
    for (std::size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<std::int16_t>(h.data[2 * i] | (h.data[2 * i + 1] << 8));
    return samples;
  }
  void Note(const char* call) {
    s_.calls.emplace_back(call);
    s_.changed.notify_all();
  }

  Shared& s_;
  WaveCallback callback_ = nullptr;
  void* instance_ = nullptr;
  WaveHeader* lastDone_ = nullptr;
};

// Waits (bounded) until pred holds on the shared state.
template <class Pred>
bool WaitFor(FakeWaveOut::Shared& s, Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  std::unique_lock lock(s.mutex);
  return s.changed.wait_for(lock, limit, [&] { return pred(s); });
}

}  // namespace tarnvik::testkit
