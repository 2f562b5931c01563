/*
 * Runs the noise stage over blocks of samples and checks its level, its repeatability, its filter
 * arithmetic and its spectrum. Each run has a thread to itself and is joined before its samples
 * are read, so two runs with equal arguments can be compared sample by sample. Except where a mix
 * is passed in, the blocks start as silence, and what comes back is noise alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <thread>
#include <vector>

#include "signal/noise.h"

namespace tarnvik {
namespace {

// Runs on a thread of its own: the random generator starts afresh in every thread,
// as it does for every engine run.
std::vector<double> NoiseRun(int blocks, double gain, double amplitude, int filtered,
                             const std::vector<double>& mix = {}) {
  std::vector<double> out;
  std::thread([&] {
    NoiseStage noise;
    for (int b = 0; b < blocks; ++b) {
      std::vector<double> block(8192, 0.0);
      // The same mix goes into every block. It may hold at most 8192 values, since the copy
      // doesn't check the block's end; a shorter one leaves the rest silent.
      if (!mix.empty()) std::copy(mix.begin(), mix.end(), block.begin());
      noise.AddNoise(8192, block.data(), gain, amplitude, filtered);
      out.insert(out.end(), block.begin(), block.end());
    }
  }).join();
  return out;
}

// `from` must lie below x.size(): at the size the mean divides by zero, and beyond it the unsigned
// difference wraps.
double Rms(const std::vector<double>& x, std::size_t from = 0) {
  double sum = 0;
  for (std::size_t i = from; i < x.size(); ++i) sum += x[i] * x[i];
  return std::sqrt(sum / static_cast<double>(x.size() - from));
}

TEST(Noise, RmsIsTheNoiseAmplitudeFilteredOrWhite) {
  for (int filtered : {0, 1}) {
    const auto x = NoiseRun(16, 0.0, 4.739, filtered);
    // The first 100 samples are left out because the filter's earliest sums still take in zeros
    // from before the start.
    EXPECT_NEAR(Rms(x, 100), 4.739, 0.03 * 4.739) << "filtered " << filtered;
  }
}

TEST(Noise, ZeroAmplitudeOnlyScalesTheMix) {
  std::vector<double> mix(8192);
  for (std::size_t i = 0; i < mix.size(); ++i) mix[i] = std::sin(0.01 * static_cast<double>(i)) * 0.47;
  for (int filtered : {0, 1}) {
    const auto x = NoiseRun(1, 4739.0, 0.0, filtered, mix);
    for (std::size_t i = 0; i < mix.size(); ++i) ASSERT_EQ(x[i], 4739.0 * mix[i]) << i;
  }
}

TEST(Noise, EveryRunAddsTheSameSequence) {
  EXPECT_EQ(NoiseRun(3, 1.0, 4.739, 1), NoiseRun(3, 1.0, 4.739, 1));
  EXPECT_EQ(NoiseRun(3, 1.0, 4.739, 0), NoiseRun(3, 1.0, 4.739, 0));
  EXPECT_NE(NoiseRun(3, 1.0, 4.739, 0), NoiseRun(3, 1.0, 4.739, 1));
}

// The filter runs a stretch of samples at a time; each output must still be the
// transversal filter's sum, product by product in the same order, bit for bit.
TEST(Noise, FilteredNoiseIsTheTransversalFilterOfTheWhiteSequence) {
  const double amplitude = 4.739;
  // Short blocks show that the filter's history carries over: with 10 samples a block, output 10
  // opens the second block yet needs input 9 from the first.
  for (int count : {8192, 1001, 10, 512}) {
    SCOPED_TRACE(count);
    std::vector<double> white, filtered;
    std::thread([&] {
      NoiseStage noise;
      for (int b = 0; b < 5; ++b) {
        std::vector<double> block(count, 0.0);
        // Filtering at amplitude 4.739 starts from white noise 1.1 times as strong, 5.2129. Both
        // runs must use the same count and number of blocks, or their random draws no longer line
        // up.
        noise.AddNoise(count, block.data(), 0.0, 1.1 * amplitude, 0);  // the filter's input
        white.insert(white.end(), block.begin(), block.end());
      }
    }).join();
    std::thread([&] {
      NoiseStage noise;
      for (int b = 0; b < 5; ++b) {
        std::vector<double> block(count, 0.0);
        noise.AddNoise(count, block.data(), 0.0, amplitude, 1);
        filtered.insert(filtered.end(), block.begin(), block.end());
      }
    }).join();
    // An odd count draws one value more than it uses, in every block.
    std::vector<double> input;
    for (std::size_t i = 0; i < white.size(); ++i) input.push_back(white[i]);
    const double* h = NoiseFilterTaps();
    for (std::size_t n = 0; n < input.size(); ++n) {
      double sum = 0.0;
      // The check on n also keeps the unsigned n - k from wrapping below zero.
      for (int k = 0; k < NoiseStage::kTaps; ++k) sum += h[k] * (n >= static_cast<std::size_t>(k) ? input[n - k] : 0.0);
      ASSERT_EQ(filtered[n], sum) << "sample " << n;
    }
  }
}

// Averaged power spectrum with a Hann window, 256 points at 8000 Hz (31.25 Hz bins).
std::vector<double> PowerSpectrum(const std::vector<double>& x) {
  const int n = 256;
  std::vector<double> power(n / 2 + 1, 0.0);
  // Segments don't overlap and an incomplete last one is dropped: four blocks of 8192 give 128.
  // Bins hold sums over the segments, a factor that cancels when bands of one spectrum are
  // compared in dB.
  for (std::size_t start = 0; start + n <= x.size(); start += n) {
    for (int bin = 0; bin <= n / 2; ++bin) {
      std::complex<double> sum = 0;
      for (int j = 0; j < n; ++j) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * j / n);
        sum += w * x[start + j] * std::polar(1.0, -2 * std::numbers::pi * bin * j / n);
      }
      power[bin] += std::norm(sum);
    }
  }
  return power;
}

// Averages the powers before taking the logarithm, with both end bins included.
double MeanDb(const std::vector<double>& p, int from, int to) {
  double sum = 0;
  for (int b = from; b <= to; ++b) sum += p[b];
  return 10 * std::log10(sum / (to - from + 1));
}

TEST(Noise, FilteredNoiseStaysInTheTransmitterBand) {
  const auto x = NoiseRun(4, 0.0, 4.739, 1);
  const auto p = PowerSpectrum(x);
  // Bin 13 is 406.25 Hz and bin 102 is 3187.5 Hz.
  const double passband = MeanDb(p, 13, 102);  // 400..3200 Hz
  EXPECT_LT(MeanDb(p, 0, 3) - passband, -20.0) << "below 100 Hz";
  EXPECT_LT(MeanDb(p, 119, 128) - passband, -25.0) << "above 3700 Hz";
  EXPECT_LT(MeanDb(p, 123, 128) - passband, -40.0) << "above 3800 Hz";
  const auto white = PowerSpectrum(NoiseRun(4, 0.0, 4.739, 0));
  // The unfiltered run is the control: without a similar drop there, the low band's loss above
  // comes from the filter.
  EXPECT_NEAR(MeanDb(white, 0, 3) - MeanDb(white, 13, 102), 0.0, 3.0) << "white noise is flat";
}

}  // namespace
}  // namespace tarnvik
