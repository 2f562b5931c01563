/*
 * Checks how a mixed block's peak is measured, how blocks reach a reader through a bounded tap,
 * and when the transmitter is keyed around a run. The tap tests publish and take on a single
 * thread, while the engine tests run the whole thread against a fake device and judge it by its
 * events and its list of calls. That list is shared with the engine, so it is read under the
 * device's mutex.
 */
#include "engine/monitor_tap.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine_fixtures.h"

namespace tarnvik {
namespace {

using testkit::AutoPlayer;
using testkit::EngineRig;
using testkit::FakeSink;
using testkit::WaitFor;

TEST(BlockPeak, ClippedMeansTheSixteenBitConversionHadToSaturate) {
  struct Case {
    std::vector<double> block;
    int peak;
    bool clipped;
  };
  // The range is lopsided: a peak of 32768 is clipped when positive but fits when negative, so the
  // flag cannot be worked out from the peak alone. The last case shows the peak held at
  // 1000000000, which still fits an int.
  const Case cases[] = {
      {{0.0, 0.0}, 0, false},
      {{100.0, -2000.7}, 2000, false},
      {{32767.9, 0.0}, 32767, false},  // truncates to 32767
      {{32768.0}, 32768, true},
      {{-32768.9, 5.0}, 32768, false},  // truncates to -32768, which fits
      {{-32769.0}, 32769, true},
      {{1e15}, 1000000000, true},
  };
  for (const Case& c : cases) {
    const MixBlockPeak p = PeakOf(c.block.data(), static_cast<int>(c.block.size()));
    EXPECT_EQ(p.peak, c.peak) << c.block[0];
    EXPECT_EQ(p.clipped, c.clipped) << c.block[0];
  }
}

TEST(MonitorTapTest, KeepsTheOldestBlocksWhenNobodyTakesThemAndCountsEveryPeak) {
  MonitorTap tap(4);
  for (int b = 0; b < MonitorTap::kSlots + 2; ++b) {
    // The first sample carries the block's number, so the reader can tell which blocks survived;
    // only block 3 goes beyond full scale.
    const double block[4] = {double(b), -1.0, b == 3 ? 40000.0 : 0.0, 0.5};
    tap.Publish(block, 4);
  }
  // The last two blocks found every slot taken. Peak and clip counts are read before any Take, so
  // they do not depend on a reader.
  EXPECT_EQ(tap.Dropped(), 2u);
  EXPECT_EQ(tap.ClippedBlocks(), 1u);
  EXPECT_EQ(tap.TakePeak(), 40000);
  EXPECT_EQ(tap.TakePeak(), 0);  // taken
  MonitorTap::Block block;
  for (int b = 0; b < MonitorTap::kSlots; ++b) {
    ASSERT_TRUE(tap.Take(block));
    ASSERT_EQ(block.samples.size(), 4u);
    EXPECT_EQ(block.samples[0], float(b));
    EXPECT_EQ(block.peak.clipped, b == 3);
  }
  EXPECT_FALSE(tap.Take(block));
  // Room again after taking.
  const double next[4] = {9.0, 0.0, 0.0, 0.0};
  tap.Publish(next, 4);
  ASSERT_TRUE(tap.Take(block));
  EXPECT_EQ(block.samples[0], 9.0f);
}

// Searching backwards from position 0 can match only at the start, which makes this a starts-with
// test.
std::size_t CountOf(const std::vector<std::string>& events, const std::string& prefix) {
  return static_cast<std::size_t>(std::count_if(events.begin(), events.end(),
                                                [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
}

TEST(EngineMonitor, AClippingRunReportsItsFirstClippedBlockOnceAndPostsEveryBlock) {
  EngineRig rig;
  MonitorTap tap;
  rig.wiring.monitor = &tap;
  rig.settings.settings.noiseAmplitude = 50000.0;  // every block far beyond full scale
  EngineThread proc(rig.wiring);
  {
    // The player must outlive Stop, which plays out what is queued and needs a device that keeps
    // finishing blocks.
    AutoPlayer player(rig.device);
    proc.Start(rig.settings);
    ASSERT_TRUE(WaitFor(rig.dev, [](auto& s) { return s.played.size() >= 6; }));
    rig.Stop(proc);
  }
  const auto events = rig.Events();
  EXPECT_EQ(CountOf(events, "clipped "), 1u);
  const auto clipped = std::find_if(events.begin(), events.end(), [](auto& e) { return e.rfind("clipped ", 0) == 0; });
  ASSERT_NE(clipped, events.end());
  // Skips the eight characters of "clipped " to reach the peak.
  EXPECT_GT(std::stoi(clipped->substr(8)), 32767);
  EXPECT_GE(tap.ClippedBlocks(), 6u);
  EXPECT_GE(rig.events.monitorBlocks, 6);
  MonitorTap::Block block;
  ASSERT_TRUE(tap.Take(block));
  EXPECT_EQ(block.samples.size(), static_cast<std::size_t>(kBlockSamples));
  EXPECT_TRUE(block.peak.clipped);
}

TEST(EngineMonitor, AQuietRunReportsNoClip) {
  EngineRig rig;
  EngineThread proc(rig.wiring);
  {
    AutoPlayer player(rig.device);
    proc.Start(rig.settings);
    ASSERT_TRUE(WaitFor(rig.dev, [](auto& s) { return s.played.size() >= 4; }));
    rig.Stop(proc);
  }
  EXPECT_EQ(CountOf(rig.Events(), "clipped "), 0u);
}

// The key line as the device sees it: in the device's own list of calls.
void KeyIntoCalls(EngineRig& rig) {
  // Key changes go into the same list, under the same mutex, as the device's calls, so their order
  // against open, write and close can be compared.
  rig.wiring.keyTransmitter = [&rig](bool on) {
    std::lock_guard lock(rig.dev.mutex);
    rig.dev.calls.push_back(on ? "key on" : "key off");
  };
}

TEST(EngineKeying, KeyedOnceTheCardIsOpenBeforeTheFirstBlockAndUnkeyedAfterThePlayOut) {
  EngineRig rig;
  KeyIntoCalls(rig);
  EngineThread proc(rig.wiring);
  {
    AutoPlayer player(rig.device);
    proc.Start(rig.settings);
    ASSERT_TRUE(WaitFor(rig.dev, [](auto& s) { return s.played.size() >= 4; }));
    rig.Stop(proc);
  }
  std::lock_guard lock(rig.dev.mutex);
  const auto& calls = rig.dev.calls;
  const auto on = std::find(calls.begin(), calls.end(), "key on");
  ASSERT_NE(on, calls.end());
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "key on"), 1);
  EXPECT_LT(std::find(calls.begin(), calls.end(), "open"), on);
  // The search stops at the key-on entry and returns it only if no write came earlier.
  EXPECT_EQ(std::find(calls.begin(), on, "write"), on);
  EXPECT_EQ(calls.back(), "key off");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "key off"), 1);
}

TEST(EngineKeying, UnkeyedWhenTheRunEndsOnAnAudioErrorAndNeverKeyedWithoutACard) {
  {
    EngineRig rig;
    KeyIntoCalls(rig);
    EngineThread proc(rig.wiring);
    proc.Start(rig.settings);  // nobody plays: the buffers time out
    while (!proc.Ended()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Nothing calls Stop before this check: the key must already be released by the time Ended
    // turns true.
    std::lock_guard lock(rig.dev.mutex);
    EXPECT_EQ(std::count(rig.dev.calls.begin(), rig.dev.calls.end(), "key on"), 1);
    EXPECT_EQ(rig.dev.calls.back(), "key off");
  }
  {
    EngineRig rig;
    KeyIntoCalls(rig);
    rig.dev.openResult = AudioFailure::kNoSuchDevice;
    EngineThread proc(rig.wiring);
    proc.Start(rig.settings);
    while (!proc.Ended()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    rig.Stop(proc);
    std::lock_guard lock(rig.dev.mutex);
    EXPECT_EQ(std::count(rig.dev.calls.begin(), rig.dev.calls.end(), "key on"), 0);
    // A run that never keyed must not send a lone key-off either.
    EXPECT_EQ(std::count(rig.dev.calls.begin(), rig.dev.calls.end(), "key off"), 0);
  }
}

}  // namespace
}  // namespace tarnvik
