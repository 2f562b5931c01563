#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "audio/wave_out.h"

namespace tarnvik::testkit {

// The hold on a sound card that takes its time to open, as PortAudio's may for seconds.
class OpenGate {
 public:
  // Test thread: the card opens now (and at once from here on).
  void Release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    changed_.notify_all();
  }
  // Test thread: true once the engine is inside Open.
  bool WaitUntilOpening(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return opening_; });
  }
  // Engine thread, in Open: waits as long as the card is held.
  void Pass() {
    std::unique_lock lock(mutex_);
    opening_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !held_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = true;
  bool opening_ = false;
};

// Lets the gate go however a test leaves its scope: declared after the station, it runs
// before the station's end waits for an engine still held in Open.
struct ReleaseOnExit {
  explicit ReleaseOnExit(OpenGate& gate) : gate(gate) {}
  ~ReleaseOnExit() { gate.Release(); }
  OpenGate& gate;
};

// The platform edge of a slow card: Open waits at the gate, then opens the device under
// it; everything else goes straight to that device.
class HeldOpenWaveOut : public WaveOut {
 public:
  HeldOpenWaveOut(std::unique_ptr<WaveOut> device, OpenGate& gate) : device_(std::move(device)), gate_(gate) {}
  int Open(int deviceIndex, const WaveFormat& format, WaveCallback callback, void* instance) override {
    gate_.Pass();
    return device_->Open(deviceIndex, format, callback, instance);
  }
  int Pause() override { return device_->Pause(); }
  int Restart() override { return device_->Restart(); }
  int Prepare(WaveHeader& header) override { return device_->Prepare(header); }
  int Unprepare(WaveHeader& header) override { return device_->Unprepare(header); }
  int Write(WaveHeader& header) override { return device_->Write(header); }
  int Reset() override { return device_->Reset(); }
  int Close() override { return device_->Close(); }

 private:
  std::unique_ptr<WaveOut> device_;
  OpenGate& gate_;
};

}  // namespace tarnvik::testkit
