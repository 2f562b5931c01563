#pragma once

#include "audio/sound_sink.h"

namespace tarnvik {

// Lends a sink that outlives the output using it: the engine owns its sink for a run,
// while a renderer (or a test) keeps driving and inspecting the sink after Close.
class BorrowedSink : public SoundSink {
 public:
  explicit BorrowedSink(SoundSink& sink) : sink_(sink) {}
  AudioFailure Open(int device, int sampleRate, int blockSamples) override {
    return sink_.Open(device, sampleRate, blockSamples);
  }
  AudioFailure Write(std::span<const std::int16_t> block) noexcept override { return sink_.Write(block); }
  AudioFailure Drain() noexcept override { return sink_.Drain(); }
  void Close() noexcept override { sink_.Close(); }
  std::uint64_t Underflows() const noexcept override { return sink_.Underflows(); }
  bool CanReopen() const noexcept override { return sink_.CanReopen(); }
  AudioFailure Reopen(int device) override { return sink_.Reopen(device); }
  AudioFailure Resume() noexcept override { return sink_.Resume(); }

 private:
  SoundSink& sink_;
};

}  // namespace tarnvik
