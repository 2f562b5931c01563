/*
 * Cuts a stream of samples into back-to-back frames and turns each into a row of dB values with a
 * windowed real FFT. Feed gathers samples in frame_ across calls; EmitFrame windows a full frame
 * into in_, runs the plan and scales out_ into dbRow_ for the callback. The plan is bound to in_
 * and out_ when it is made, so both buffers must stay in place as long as it is used.
 */
#include "monitor/spectrum_analyser.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace tarnvik {

namespace {

constexpr int kMinFftSize = 64;
constexpr double kFullScale = 32767.0;

}  // namespace

// Rounds the exponent, not the size: 8000 Hz gives 2000 samples, log2 10.97, so 2048; 44100 Hz
// gives 11025, log2 13.43, so 8192.
int SpectrumAnalyser::FftSizeFor(int sampleRate) {
  const double quarterSecond = std::max(1.0, sampleRate / 4.0);
  const int exponent = static_cast<int>(std::lround(std::log2(quarterSecond)));
  return std::max(kMinFftSize, 1 << std::clamp(exponent, 0, 24));
}

SpectrumAnalyser::SpectrumAnalyser(int sampleRate) : sampleRate_(sampleRate) {
  if (sampleRate <= 0) throw std::invalid_argument("sample rate must be positive");
  fftSize_ = FftSizeFor(sampleRate);
  const int n = fftSize_;

  // Periodic Hann: its sum is exactly n/2, the coherent gain the scale undoes.
  window_.resize(n);
  double windowSum = 0.0;
  for (int i = 0; i < n; ++i) {
    window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n));
    windowSum += window_[i];
  }
  // A sine of amplitude A centred on a bin gives |X| = A x windowSum / 2 there, so this scale puts
  // a full-scale one at 0 dB.
  const double fullScalePeak = kFullScale * windowSum / 2.0;
  rowScale_ = static_cast<float>(1.0 / (fullScalePeak * fullScalePeak));

  frame_.assign(n, 0.0f);
  dbRow_.assign(Bins(), kFloorDb);
  in_ = fftwf_alloc_real(n);
  out_ = fftwf_alloc_complex(Bins());
  if (in_ == nullptr || out_ == nullptr) {
    // The destructor does not run when the constructor throws, so the buffers are freed here.
    fftwf_free(in_);
    fftwf_free(out_);
    throw std::bad_alloc();
  }
  plan_ = fftwf_plan_dft_r2c_1d(n, in_, out_, FFTW_ESTIMATE);
}

SpectrumAnalyser::~SpectrumAnalyser() {
  fftwf_destroy_plan(plan_);
  fftwf_free(in_);
  fftwf_free(out_);
}

int SpectrumAnalyser::BinOf(double hz) const {
  const double bin = std::round(hz / BinHz());
  // Negated so that NaN goes to bin 0 too, before the cast to int.
  if (!(bin > 0.0)) return 0;
  return static_cast<int>(std::min(bin, static_cast<double>(fftSize_ / 2)));
}

void SpectrumAnalyser::Feed(const float* samples, int count,
                            const std::function<void(const float*, int)>& row) {
  if (samples == nullptr) return;
  while (count > 0) {
    const int take = std::min(count, fftSize_ - pending_);
    std::copy(samples, samples + take, frame_.begin() + pending_);
    pending_ += take;
    samples += take;
    count -= take;
    if (pending_ == fftSize_) {
      // Cleared before the callback, so the next frame starts at 0 even if row throws.
      pending_ = 0;
      EmitFrame(row);
    }
  }
}

void SpectrumAnalyser::EmitFrame(const std::function<void(const float*, int)>& row) {
  for (int i = 0; i < fftSize_; ++i) in_[i] = frame_[i] * window_[i];
  fftwf_execute(plan_);
  const float floorPower = std::pow(10.0f, kFloorDb / 10.0f);
  for (int k = 0; k < Bins(); ++k) {
    const float re = out_[k][0];
    const float im = out_[k][1];
    float power = (re * re + im * im) * rowScale_;
    // The two edge bins have no mirror image to share their energy with.
    if (k == 0 || k == fftSize_ / 2) power *= 0.25f;
    // Also catches NaN from a broken mix.
    if (!(power > floorPower)) power = floorPower;
    dbRow_[k] = 10.0f * std::log10(power);
  }
  if (row) row(dbRow_.data(), Bins());
}

}  // namespace tarnvik
