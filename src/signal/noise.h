#pragma once

namespace tarnvik {

// The last stage of a block: scales the channel sum into 16-bit units and adds
// Gaussian noise, white or band-limited to a transmitter's audio band at 8000 Hz.
class NoiseStage {
 public:
  static constexpr int kTaps = 59;
  // The filter works a stretch of samples at a time, so that it runs across samples
  // instead of down one long chain of additions per sample.
  static constexpr int kStretch = 512;

  NoiseStage() = default;
  virtual ~NoiseStage() = default;

  // real-time: every sample x becomes signalGain * x + noise. count must be even.
  void AddNoise(int count, double* block, double signalGain, double noiseAmplitude,
                int noiseFiltered) noexcept;

 private:
  void AddFilteredNoise(int count, double* block, double signalGain, double noiseAmplitude) noexcept;

  // The 58 inputs before the stretch, oldest first, then the stretch itself.
  double line_[kTaps - 1 + kStretch] = {};
};

// The band-pass filter's taps, newest input first.
const double* NoiseFilterTaps() noexcept;

// The random generator of the calling thread: starts at 1 in every thread, never seeded.
int NoiseRandom() noexcept;

}  // namespace tarnvik
