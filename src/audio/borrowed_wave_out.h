#pragma once

#include "audio/wave_out.h"

namespace tarnvik {

// Lends a device that outlives the output using it: CSound owns its WaveOut, while
// a renderer (or a test) keeps driving and inspecting the device after Close.
class BorrowedWaveOut : public WaveOut {
 public:
  explicit BorrowedWaveOut(WaveOut& device) : device_(device) {}
  int Open(int deviceIndex, const WaveFormat& format, WaveCallback callback, void* instance) override {
    return device_.Open(deviceIndex, format, callback, instance);
  }
  int Pause() override { return device_.Pause(); }
  int Restart() override { return device_.Restart(); }
  int Prepare(WaveHeader& header) override { return device_.Prepare(header); }
  int Unprepare(WaveHeader& header) override { return device_.Unprepare(header); }
  int Write(WaveHeader& header) override { return device_.Write(header); }
  int Reset() override { return device_.Reset(); }
  int Close() override { return device_.Close(); }

 private:
  WaveOut& device_;
};

}  // namespace tarnvik
