/*
 * Checks the default operator settings and three functions that rewrite a settings object in
 * place. The tests of those functions set the inputs on a fresh object, make one call and read the
 * results from the same fields, where a bounded value has replaced the one asked for.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "signal/operator_settings.h"

namespace tarnvik {
namespace {

TEST(OperatorSettings, DefaultsAreTheFactoryStation) {
  const OperatorSettings s;
  EXPECT_EQ(s.sampleRate, 8000);
  EXPECT_EQ(s.baseFrequency, 1000u);
  EXPECT_EQ(s.channelSpacing, 100);
  EXPECT_EQ(s.operatorMode, MODE_BPSK);
  EXPECT_EQ(s.deviceIndex, -1);
  EXPECT_EQ(s.callsign, "None");
  EXPECT_EQ(s.snrDb, 60.0);
  EXPECT_EQ(s.noiseFiltered, 1);
  EXPECT_EQ(s.driftRate, 0);
  EXPECT_EQ(s.driftRange, 0);
  EXPECT_EQ(s.epochValue, 1);
}

struct GainCase {
  double snrDb, boundedSnr, signalGain, noiseAmplitude;
};

// The ratio is held to -40..60 dB, then the weaker side is 4739 divided by 10^(|dB|/20): 20 dB
// gives noise of 4739 / 10 = 473.9, and -20 dB gives the signal that value.
TEST(OperatorSettings, GainSetterKeepsTheLargerAtFullScale) {
  const GainCase cases[] = {
      {60, 60, 4739, 4.739},   {0, 0, 4739, 4739},     {20, 20, 4739, 473.9},
      {-40, -40, 47.39, 4739}, {-20, -20, 473.9, 4739}, {100, 60, 4739, 4.739},
      {-100, -40, 47.39, 4739},
  };
  for (const auto& c : cases) {
    OperatorSettings s;
    s.snrDb = c.snrDb;
    ApplyGain(s);
    EXPECT_EQ(s.snrDb, c.boundedSnr);
    // The tolerance is relative because the expected values run from 4.739 to 4739.
    EXPECT_NEAR(s.signalGain, c.signalGain, 1e-9 * c.signalGain) << c.snrDb;
    EXPECT_NEAR(s.noiseAmplitude, c.noiseAmplitude, 1e-9 * c.noiseAmplitude) << c.snrDb;
  }
}

TEST(OperatorSettings, SideToneSetterGivesTheFixedAmplitude) {
  OperatorSettings s;
  // Zeroed first, so a default that already holds the amplitude cannot pass for the setter's work.
  s.sideToneAmplitude = 0;
  ApplySideTone(s);
  EXPECT_DOUBLE_EQ(s.sideToneAmplitude, 0.0007954031117397454);
}

struct DriftCase {
  int rate;
  std::uint32_t base;
  int driftRate, driftRange, boundedRate, boundedRange;
};

// The range is held to the smaller of base - 10 and 45 % of the sample rate - base, but not below
// 0: at 44100 Hz and base 1000, min(990, 18845) = 990. The base is unsigned, so 5 - 10 must not
// wrap to a huge range.
TEST(OperatorSettings, DriftStaysInsideTheBand) {
  const DriftCase cases[] = {
      {8000, 1000, 0, 0, 0, 0},       // no drift is the default
      {8000, 1000, 5, 20, 5, 20},     // inside the band: unchanged
      {8000, 1000, 2000, 20, 1000, 20},
      {8000, 1000, -3, 20, 0, 20},
      {8000, 3500, 1, 500, 1, 100},   // 45 % of 8000 is 3600
      {8000, 50, 1, 500, 1, 40},      // keep 10 Hz above zero
      {8000, 5, 1, 500, 1, 0},        // base below 10 Hz leaves no room
      {8000, 4000, 1, 500, 1, 0},     // base above the top frequency
      {44100, 1000, 1, 5000, 1, 990},
      {8000, 1000, 1, -7, 1, 0},
  };
  for (const auto& c : cases) {
    OperatorSettings s;
    s.sampleRate = c.rate;
    s.baseFrequency = c.base;
    s.driftRate = c.driftRate;
    s.driftRange = c.driftRange;
    BoundDrift(s);
    EXPECT_EQ(s.driftRate, c.boundedRate) << c.rate << " " << c.base << " " << c.driftRate;
    EXPECT_EQ(s.driftRange, c.boundedRange) << c.rate << " " << c.base << " " << c.driftRange;
  }
}

}  // namespace
}  // namespace tarnvik
