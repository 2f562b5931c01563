#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "audio/sound_sink.h"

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
class HeldOpenSink : public SoundSink {
 public:
  HeldOpenSink(std::unique_ptr<SoundSink> device, OpenGate& gate) : device_(std::move(device)), gate_(gate) {}
  AudioFailure Open(int device, int sampleRate, int blockSamples) override {
    gate_.Pass();
    return device_->Open(device, sampleRate, blockSamples);
  }
  AudioFailure Write(std::span<const std::int16_t> block) noexcept override { return device_->Write(block); }
  AudioFailure Drain() noexcept override { return device_->Drain(); }
  void Close() noexcept override { device_->Close(); }
  std::uint64_t Underflows() const noexcept override { return device_->Underflows(); }

 private:
  std::unique_ptr<SoundSink> device_;
  OpenGate& gate_;
};

}  // namespace tarnvik::testkit
