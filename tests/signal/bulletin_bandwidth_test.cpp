// The room each bulletin mode takes on the air: the -26 dB bandwidth of a long
// synthesised passage of random text, held against the mode's nominal figure. A jump
// in phase, a wrong spacing or a burst without its window spreads the signal and shows
// here first.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "bulletin_synth.h"

namespace tarnvik {
namespace {

// Welch's average of Hann-windowed periodograms, half overlapping, about 1 Hz a bin.
std::vector<double> PowerSpectrum(const std::vector<double>& y, int rate, double& binHz) {
  int n = 1;
  while (n < rate) n *= 2;
  binHz = static_cast<double>(rate) / n;
  std::vector<double> in(static_cast<std::size_t>(n));
  std::vector<fftw_complex> out(static_cast<std::size_t>(n / 2 + 1));
  const fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), out.data(), FFTW_ESTIMATE);
  std::vector<double> power(out.size());
  for (std::size_t at = 0; at + in.size() <= y.size(); at += in.size() / 2) {
    for (std::size_t i = 0; i < in.size(); ++i) {
      in[i] = y[at + i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / n));
    }
    fftw_execute(plan);
    for (std::size_t k = 0; k < out.size(); ++k) power[k] += out[k][0] * out[k][0] + out[k][1] * out[k][1];
  }
  fftw_destroy_plan(plan);
  return power;
}

// From the lowest to the highest frequency where the spectrum comes within `dB` of its
// peak, each edge placed between bins by the level in dB.
double BandwidthHz(const std::vector<double>& power, double binHz, double dB) {
  const double peak = *std::max_element(power.begin(), power.end());
  const double floor = peak * std::pow(10.0, -dB / 10.0);
  std::size_t lo = 0;
  while (power[lo] < floor) ++lo;
  std::size_t hi = power.size() - 1;
  while (power[hi] < floor) --hi;
  const auto edge = [&](std::size_t inside, std::size_t outside) {
    const double a = 10 * std::log10(power[inside]);
    const double b = 10 * std::log10(std::max(power[outside], 1e-300));
    const double level = 10 * std::log10(floor);
    return (a - level) / (a - b);
  };
  const double low = static_cast<double>(lo) - (lo > 0 ? edge(lo, lo - 1) : 0.0);
  const double high = static_cast<double>(hi) + (hi + 1 < power.size() ? edge(hi, hi + 1) : 0.0);
  return (high - low) * binHz;
}

enum class Family { kRttyShaped, kRttyContinuous, kMfsk, kOlivia };

struct Case {
  const char* name;
  Family family;
  MfskShape mfsk;
  OliviaShape olivia;
  double nominalHz;  // the figure the mode is known by
  double lowest;     // the measured bandwidth must lie within these, Hz
  double highest;
};

std::vector<double> Passage(const Case& c, int rate, const std::string& text) {
  switch (c.family) {
    case Family::kRttyShaped:
    case Family::kRttyContinuous:
      return testkit::SynthRtty(testkit::RttyStretches(text), rate, 1500.0, c.family == Family::kRttyShaped);
    case Family::kMfsk:
      return testkit::SynthMfsk(c.mfsk, testkit::MfskTones(text), rate, 1500.0);
    case Family::kOlivia:
      break;
  }
  return testkit::SynthOlivia(c.olivia, testkit::OliviaSteps(c.olivia, text), rate, 1500.0);
}

TEST(BulletinBandwidth, TheMinus26DbWidthOfEachModeAtEveryRate) {
  // The bounds sit a few per cent about what the pieces measure (233, 260, 288, 574, 274,
  // 544 and 523 Hz, the same at every rate). MFSK spreads some 1.7 spacings past its
  // outer tones, Olivia's Hann bursts half a spacing past the nominal width; a phase
  // jump at every MFSK symbol takes MFSK16 past 1 kHz.
  const Case cases[] = {
      // RTTY has no figure of its own in the mode facts; 250 Hz is its usual necessary
      // bandwidth (170 Hz shift, 45.45 Bd: 250HF1B).
      {"RTTY 45.45 shaped", Family::kRttyShaped, kMfsk16, kOlivia8_500, 250.0, 215, 250},
      {"RTTY 45.45 phase-continuous", Family::kRttyContinuous, kMfsk16, kOlivia8_500, 250.0, 240, 280},
      {"MFSK16", Family::kMfsk, kMfsk16, kOlivia8_500, kMfsk16.BandwidthHz(), 270, 310},
      {"MFSK32", Family::kMfsk, kMfsk32, kOlivia8_500, kMfsk32.BandwidthHz(), 540, 620},
      {"OLIVIA-8/250", Family::kOlivia, kMfsk16, kOlivia8_250, 250.0, 255, 295},
      {"OLIVIA-8/500", Family::kOlivia, kMfsk16, kOlivia8_500, 500.0, 510, 590},
      {"OLIVIA-16/500", Family::kOlivia, kMfsk16, kOlivia16_500, 500.0, 500, 545},
  };
  const std::string text = testkit::RandomText(240, 77);
  for (const Case& c : cases) {
    for (const int rate : testkit::kBulletinRates) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << rate << " Hz");
      double binHz = 0.0;
      const std::vector<double> power = PowerSpectrum(Passage(c, rate, text), rate, binHz);
      const double width = BandwidthHz(power, binHz, 26.0);
      std::printf("%-28s %5d Hz: -26 dB bandwidth %6.1f Hz (nominal %5.1f)\n", c.name, rate, width, c.nominalHz);
      EXPECT_GE(width, c.lowest);
      EXPECT_LE(width, c.highest);
    }
  }
}

}  // namespace
}  // namespace tarnvik
