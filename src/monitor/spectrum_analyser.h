#pragma once

#include <fftw3.h>

#include <functional>
#include <vector>

namespace tarnvik {

// Turns the transmitted mix into rows of magnitudes for the spectrum and the waterfall.
// FFTW planning is not thread-safe: construct, reset and destroy an analyser only on the
// thread that owns it.
class SpectrumAnalyser {
 public:
  // Rows fall to this instead of -inf, so a silent mix still draws.
  static constexpr float kFloorDb = -140.0f;

  // Throws std::invalid_argument for a rate that is not positive.
  explicit SpectrumAnalyser(int sampleRate);
  ~SpectrumAnalyser();
  SpectrumAnalyser(const SpectrumAnalyser&) = delete;
  SpectrumAnalyser& operator=(const SpectrumAnalyser&) = delete;

  // A power of two near a quarter second of samples: bins of 3.9 to 5.4 Hz resolve the
  // ~60 Hz wide channels, rows come 4 to 5 times a second, and an 8192-sample engine
  // block always holds a whole number of frames.
  static int FftSizeFor(int sampleRate);

  int SampleRate() const { return sampleRate_; }
  int FftSize() const { return fftSize_; }
  int Bins() const { return fftSize_ / 2 + 1; }
  double BinHz() const { return static_cast<double>(sampleRate_) / fftSize_; }
  // The nearest bin, clamped to 0..FftSize/2.
  int BinOf(double hz) const;

  // Samples are in 16-bit units. Each full frame calls row once with dB relative to a
  // full-scale (32767) sine, bins 0..FftSize/2; dbRow is valid during the call only.
  // Samples short of a frame wait for the next Feed.
  void Feed(const float* samples, int count,
            const std::function<void(const float* dbRow, int bins)>& row);
  // Drops the samples waiting for a frame.
  void Reset() { pending_ = 0; }

 private:
  void EmitFrame(const std::function<void(const float*, int)>& row);

  int sampleRate_;
  int fftSize_;
  int pending_ = 0;
  float rowScale_;  // turns |X|^2 into power relative to a full-scale sine
  std::vector<float> window_;
  std::vector<float> frame_;
  std::vector<float> dbRow_;
  float* in_ = nullptr;
  fftwf_complex* out_ = nullptr;
  fftwf_plan plan_ = nullptr;
};

}  // namespace tarnvik
