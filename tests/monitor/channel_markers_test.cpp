/*
 * Checks, table by table, how channel frequencies become the band a display shows. The first tests
 * pin the list of frequencies, including its 32-bit wrap-around. Such lists then go into BandFor
 * with a spacing and a sample rate, and both edges are compared. PlanBand is tested the same way
 * with markers that also carry a width; where the widths are small, it has to give the edges
 * BandFor gives. The tests share no state.
 */
#include "monitor/channel_markers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace tarnvik {
namespace {

constexpr double kTwo31 = 2147483648.0;
constexpr double kTwo30 = 1073741824.0;

struct MarkerCase {
  const char* name;
  std::uint32_t base;
  std::int32_t spacing;
  std::vector<double> firstFive;
  double last;
};

TEST(ChannelMarkerFrequencies, FollowTheEngineAccumulation) {
  // The offset from the base wraps as a signed 32-bit number; the base is added outside that
  // range, so 4294967295 plus 1 is 4294967296. With a spacing of 2^30 the offsets go 0, 2^30,
  // -2^31, -2^30 and 0 again, so index 15, the fourth of its round, ends at 1000 - 2^30.
  const std::vector<MarkerCase> cases{
      {"default", 1000, 100, {1000, 1100, 1200, 1300, 1400}, 2500},
      {"descending", 500, -20, {500, 480, 460, 440, 420}, 200},
      {"no spacing", 1500, 0, {1500, 1500, 1500, 1500, 1500}, 1500},
      {"half turn wraps back every other channel",
       1000,
       std::numeric_limits<std::int32_t>::min(),
       {1000, 1000 - kTwo31, 1000, 1000 - kTwo31, 1000},
       1000 - kTwo31},
      {"quarter turn wraps through negative offsets",
       1000,
       1 << 30,
       {1000, 1000 + kTwo30, 1000 - kTwo31, 1000 - kTwo30, 1000},
       1000 - kTwo30},
      {"base beyond the signed range is not wrapped", 4294967295u, 1,
       {4294967295.0, 4294967296.0, 4294967297.0, 4294967298.0, 4294967299.0}, 4294967310.0},
  };
  for (const MarkerCase& c : cases) {
    const auto markers = ChannelMarkerFrequencies(c.base, c.spacing);
    // Fatal, since begin() + 5 and back() below need a filled list.
    ASSERT_EQ(markers.size(), 16u) << c.name;
    EXPECT_EQ(std::vector<double>(markers.begin(), markers.begin() + 5), c.firstFive) << c.name;
    EXPECT_EQ(markers.back(), c.last) << c.name;
  }
}

TEST(ChannelMarkerFrequencies, GivesTheAskedNumberOfChannels) {
  EXPECT_EQ(ChannelMarkerFrequencies(1000, 100, 3), (std::vector<double>{1000, 1100, 1200}));
  EXPECT_TRUE(ChannelMarkerFrequencies(1000, 100, 0).empty());
  EXPECT_TRUE(ChannelMarkerFrequencies(1000, 100, -1).empty());
}

struct BandCase {
  const char* name;
  std::vector<double> markers;
  double spacing;
  int rate;
  double low;
  double high;
};

TEST(BandFor, ShowsEveryMarkerInRangeWithASpacingToSpare) {
  const auto run = [](std::uint32_t base, std::int32_t spacing) {
    return ChannelMarkerFrequencies(base, spacing);
  };
  // The band reaches one absolute spacing beyond the outermost markers within 0..rate/2 and is cut
  // to that range: 1000 - 100 and 2500 + 100 give 900 and 2600. A band narrower than 200 Hz is
  // widened around its centre: 995..1080 has it at 1037.5, giving 937.5 and 1137.5. At a limit it
  // slides instead of shrinking, so a tone at 20 gives 0..200. With no marker in range all of
  // 0..rate/2 is shown.
  const std::vector<BandCase> cases{
      {"default at 8000", run(1000, 100), 100, 8000, 900, 2600},
      {"default at 44100", run(1000, 100), 100, 44100, 900, 2600},
      {"descending", run(500, -20), -20, 8000, 180, 520},
      {"clamped at 0", run(50, 100), 100, 8000, 0, 1650},
      {"clamped at half the rate", run(3000, 100), 100, 8000, 2900, 4000},
      {"markers past half the rate are left out", run(4500, 100), 100, 11025, 4400, 5512.5},
      {"no spacing widens around the tone", run(1500, 0), 0, 8000, 1400, 1600},
      {"narrow spacing widens around the centre", run(1000, 5), 5, 8000, 937.5, 1137.5},
      {"widening slides up from 0", run(20, 0), 0, 8000, 0, 200},
      {"widening slides down from half the rate", run(3990, 0), 0, 8000, 3800, 4000},
      {"all out of range", run(5000, 100), 100, 8000, 0, 4000},
      {"wrapped far below 0", run(1000, std::numeric_limits<std::int32_t>::min()), -kTwo31, 8000,
       0, 4000},
      {"no markers", {}, 100, 22050, 0, 11025},
      {"no rate", run(1000, 100), 100, 0, 0, 0},
  };
  for (const BandCase& c : cases) {
    const DisplayBand band = BandFor(c.markers, c.spacing, c.rate);
    EXPECT_DOUBLE_EQ(band.lowHz, c.low) << c.name;
    EXPECT_DOUBLE_EQ(band.highHz, c.high) << c.name;
  }
}

// Every channel with the room its signal takes: the band of the tones, widened where a
// signal reaches beyond it.
TEST(PlanBand, HoldsEveryChannelWithItsWidth) {
  const auto plan = [](double base, double spacing, double width, int count = 16) {
    std::vector<ChannelMarker> markers;
    for (int j = 0; j < count; ++j) markers.push_back({base + spacing * j, width, {}});
    return markers;
  };
  struct Case {
    const char* name;
    std::vector<ChannelMarker> markers;
    double spacing;
    int rate;
    double low;
    double high;
  };
  std::vector<ChannelMarker> mixed = plan(1000, 100, 60);
  // The outermost signals sit at indexes 15 and 3, out of frequency order, so the edges cannot be
  // taken from the first and last marker. Half of 240 exceeds the spacing of 100: 300 - 120 = 180
  // and 3000 + 120 = 3120.
  mixed[15] = {3000, 240, {}};
  mixed[3] = {300, 240, {}};
  const std::vector<Case> cases{
      {"the default plan, as before", plan(1000, 100, 60), 100, 8000, 900, 2600},
      {"no widths, as before", plan(1000, 100, 0), 100, 8000, 900, 2600},
      {"wide signals close together", plan(1000, 50, 240), 50, 8000, 880, 1870},
      {"a wide signal at each end", mixed, 100, 8000, 180, 3120},
      {"held inside 0..rate/2", {{100, 240, {}}, {3950, 240, {}}}, 20, 8000, 0, 4000},
      {"a channel beyond half the rate is left out", {{1000, 60, {}}, {5000, 240, {}}}, 100, 8000, 900, 1100},
      {"none in range", plan(5000, 100, 240), 100, 8000, 0, 4000},
  };
  for (const Case& c : cases) {
    const DisplayBand band = PlanBand(c.markers, c.spacing, c.rate);
    EXPECT_DOUBLE_EQ(band.lowHz, c.low) << c.name;
    EXPECT_DOUBLE_EQ(band.highHz, c.high) << c.name;
  }
  // The rule's markers: its tones, no widths.
  const auto rule = RuleMarkers(1000, 100);
  ASSERT_EQ(rule.size(), 16u);
  EXPECT_EQ(rule[15].hz, 2500.0);
  EXPECT_EQ(rule[15].widthHz, 0.0);
}

}  // namespace
}  // namespace tarnvik
