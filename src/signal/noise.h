#pragma once

namespace tarnvik {

// The last stage of a block: scales the channel sum into 16-bit units and adds
// Gaussian noise, white or band-limited to a transmitter's audio band at 8000 Hz.
class CGenerators {
 public:
  static constexpr int kTaps = 59;

  CGenerators() = default;
  virtual ~CGenerators() = default;

  // real-time: every sample x becomes signalGain * x + noise. count must be even.
  void AddNoise(int count, double* block, double signalGain, double noiseAmplitude,
                int noiseFiltered) noexcept;

 private:
  double Filter(double value) noexcept;

  // The delay line twice over, so the 59 newest values always lie contiguous from
  // the write index on.
  double delay_[2 * kTaps] = {};
  int writeIndex_ = kTaps - 1;
};

// The random generator of the calling thread: starts at 1 in every thread, never seeded.
int NoiseRandom() noexcept;

}  // namespace tarnvik
