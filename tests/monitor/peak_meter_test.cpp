/*
 * Feeds a PeakMeter hand-made block peaks, clip flags and durations and checks what it reports
 * after them. Time passes in the meter through the seconds given with each block, so the hold is
 * tested without waiting. Level follows the newest block and Hold the highest recent peak, while
 * the clip latch and the clip count are cleared by different resets. DbfsOf is checked on its own
 * at the end.
 */
#include "monitor/peak_meter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarnvik {
namespace {

TEST(PeakMeter, LevelIsTheLastBlocksPeak) {
  PeakMeter meter;
  EXPECT_EQ(meter.Level(), 0);
  EXPECT_EQ(meter.Hold(), 0);
  meter.AddBlock(12000, false, 0.25);
  EXPECT_EQ(meter.Level(), 12000);
  meter.AddBlock(3000, false, 0.25);
  EXPECT_EQ(meter.Level(), 3000);
  meter.AddBlock(40000, true, 0.25);  // measured before saturation
  EXPECT_EQ(meter.Level(), 40000);
  // A negative peak reads as 0, not as its magnitude.
  meter.AddBlock(-5, false, 0.25);
  EXPECT_EQ(meter.Level(), 0);
}

struct HoldCase {
  const char* name;
  double blockSeconds;
  // Quiet blocks during which the loud peak must still show; one more must drop it. At 0.25 s, 7
  // blocks make 1.75 s and the eighth reaches 2 s. At 8192 / 8000 = 1.024 s, the second already
  // reaches 2.048 s.
  int quietBlocksHeld;
};

TEST(PeakMeter, HoldKeepsAPeakForTwoSecondsThenFallsToTheLevel) {
  const HoldCase cases[] = {
      {"quarter-second blocks", 0.25, 7},
      {"engine blocks at 8000 Hz", 8192 / 8000.0, 1},
      {"engine blocks at 44100 Hz", 8192 / 44100.0, 10},
  };
  for (const HoldCase& c : cases) {
    PeakMeter meter;
    meter.AddBlock(1000, false, c.blockSeconds);
    meter.AddBlock(20000, false, c.blockSeconds);
    for (int i = 0; i < c.quietBlocksHeld; ++i) {
      meter.AddBlock(1000, false, c.blockSeconds);
      ASSERT_EQ(meter.Hold(), 20000) << c.name << ", quiet block " << i;
    }
    meter.AddBlock(1000, false, c.blockSeconds);
    EXPECT_EQ(meter.Hold(), 1000) << c.name;
    EXPECT_EQ(meter.Level(), 1000) << c.name;
  }
}

TEST(PeakMeter, HoldFallsToTheNextHighestRecentPeak) {
  PeakMeter meter;
  meter.AddBlock(20000, false, 1.0);
  meter.AddBlock(15000, false, 1.0);
  // Now 20000 is 2 s old and drops out, while 15000 is 1 s old and takes over.
  meter.AddBlock(500, false, 1.0);
  EXPECT_EQ(meter.Hold(), 15000);
  meter.AddBlock(700, false, 1.0);
  EXPECT_EQ(meter.Hold(), 700);
  meter.AddBlock(25000, false, 1.0);
  EXPECT_EQ(meter.Hold(), 25000);
}

TEST(PeakMeter, BlocksWithoutADurationKeepTheHoldAboveTheLevel) {
  PeakMeter meter;
  meter.AddBlock(30000, false, 0.0);
  // The peaks fall from 29999 to 20000, and with no time passing none of them grows old.
  for (int i = 0; i < 10000; ++i) meter.AddBlock(30000 - 1 - i % 20000, false, 0.0);
  EXPECT_GE(meter.Hold(), meter.Level());
  meter.AddBlock(100, false, std::nan(""));
  EXPECT_EQ(meter.Level(), 100);
}

TEST(PeakMeter, ClipLatchesUntilResetAndIsCounted) {
  PeakMeter meter;
  meter.AddBlock(30000, false, 0.25);
  EXPECT_FALSE(meter.ClipLatched());
  meter.AddBlock(33000, true, 0.25);
  EXPECT_TRUE(meter.ClipLatched());
  meter.AddBlock(1000, false, 0.25);
  EXPECT_TRUE(meter.ClipLatched());
  EXPECT_EQ(meter.ClippedBlocks(), 1);

  meter.ResetClip();
  EXPECT_FALSE(meter.ClipLatched());
  // ResetClip releases the latch but keeps the count, so the two clipped blocks below bring it to
  // 3.
  EXPECT_EQ(meter.ClippedBlocks(), 1);
  meter.AddBlock(50000, true, 0.25);
  meter.AddBlock(40000, true, 0.25);
  EXPECT_TRUE(meter.ClipLatched());
  EXPECT_EQ(meter.ClippedBlocks(), 3);

  meter.Reset();
  EXPECT_FALSE(meter.ClipLatched());
  EXPECT_EQ(meter.ClippedBlocks(), 0);
  EXPECT_EQ(meter.Level(), 0);
  EXPECT_EQ(meter.Hold(), 0);
}

TEST(PeakMeter, ResetStartsTheHoldAfresh) {
  PeakMeter meter;
  meter.AddBlock(20000, false, 0.25);
  meter.Reset();
  // Only 0.25 s have passed, so without the Reset 20000 would still be held.
  meter.AddBlock(500, false, 0.25);
  EXPECT_EQ(meter.Hold(), 500);
}

TEST(DbfsOf, MeasuresAgainstFullScale) {
  struct Case {
    int peak;
    double dbfs;
  };
  // 32767 is the 0 dB point; twice that, 65534, reads 20 * log10(2) = 6.02 dB above it.
  for (const Case c : {Case{32767, 0.0}, Case{16384, -6.02}, Case{3277, -20.0},
                       Case{65534, 6.02}, Case{0, kSilentDbfs}, Case{-1, kSilentDbfs}}) {
    EXPECT_NEAR(DbfsOf(c.peak), c.dbfs, 0.01) << c.peak;
  }
}

}  // namespace
}  // namespace tarnvik
