#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <thread>

#include "engine/block_loop.h"
#include "engine/frequency_plan.h"
#include "signal/codes.h"

namespace tarnvik {
namespace {

EngineConfig Plan(std::initializer_list<std::pair<int, ChannelPlan>> lines) {
  EngineConfig config;
  ApplyDefaultPlan(config);
  for (const auto& [j, plan] : lines) config.channels[j] = plan;
  return config;
}

// A plan of lines of its own: neighbours are the channels next to each other on the air,
// whatever their numbers, each with its own signal's width.
TEST(FrequencyPlan, ChannelsOfTheirOwnAreCheckedAsTheyLieOnTheAir) {
  struct Case {
    const char* name;
    EngineConfig config;
    std::string refusal;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"a channel between two others", Plan({{15, {MODE_BPSK, 1030.0, 0.0, false}}}), "",
       {"Warning: channels 1 and 16 are 30 Hz apart, closer than the 60 Hz their BPSK31 signals take: they overlap"}},
      {"two modes", Plan({{2, {MODE_CW, 1150.0, 0.0, false}}}), "",
       {"Warning: channels 2 and 3 are 50 Hz apart, closer than the 55 Hz their BPSK31 and CW signals take: they overlap"}},
      {"the higher number lower on the air", Plan({{15, {MODE_BPSK125, 950.0, 0.0, false}}}), "",
       {"Warning: channels 1 and 16 are 50 Hz apart, closer than the 150 Hz their BPSK31 and BPSK125 signals take: they "
        "overlap"}},
      {"one tone", Plan({{4, {MODE_BPSK, 1300.0, 0.0, false}}}), "channels 4 and 5 both at 1300 Hz: two signals on one tone",
       {}},
      {"a channel folding back", Plan({{7, {MODE_BPSK, 3980.0, 0.0, false}}}),
       "channel 8 at 3980 Hz: channels must lie above 0 Hz and below 3970 Hz at 8000 samples per second", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlanCheck check = CheckFrequencyPlan(c.config);
    EXPECT_EQ(check.refusal, c.refusal);
    EXPECT_FALSE(check.shiftAtFault);
    if (!c.refusal.empty()) continue;
    // Only the pair that overlaps: channel 3's other neighbour is 150 Hz away.
    EXPECT_EQ(check.warnings, c.warnings);
  }
}

double Peak(const std::array<double, kBlockSamples>& block) {
  double peak = 0;
  for (double x : block) peak = std::max(peak, std::abs(x));
  return peak;
}

// A steady carrier on channel 1 alone, through the block loop with a level and a drive.
double CarrierPeak(double levelDb, double driveDb) {
  double peak = 0;
  std::thread engine([&] {  // the noise starts afresh on its own thread
    EngineConfig config;
    config.noiseAmplitude = 0.0;
    config.driveDb = driveDb;
    ApplyDefaultPlan(config);
    config.channels[0].levelDb = levelDb;
    BlockLoop loop;
    ASSERT_TRUE(loop.Prepare(config));
    loop.UpdateChannel(0);
    for (int e : {MODE_BPSK, CODE_CARRIER_ON}) loop.Channel(0).Push(e);
    std::array<double, kBlockSamples> block{};
    loop.RenderBlock(block);  // the carrier rises in the first slots
    loop.RenderBlock(block);
    peak = Peak(block);
  });
  engine.join();
  return peak;
}

TEST(BlockLoopLevels, AChannelsLevelAndTheDriveScaleWhatGoesOut) {
  const double full = CarrierPeak(0.0, 0.0);
  ASSERT_GT(full, 1000.0);
  EXPECT_NEAR(CarrierPeak(-6.0, 0.0) / full, std::pow(10.0, -6.0 / 20), 1e-9);
  EXPECT_NEAR(CarrierPeak(0.0, -12.5) / full, std::pow(10.0, -12.5 / 20), 1e-9);
  EXPECT_NEAR(CarrierPeak(-10.0, -20.0) / full, std::pow(10.0, -30.0 / 20), 1e-9);
}

}  // namespace
}  // namespace tarnvik
