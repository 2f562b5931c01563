#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "engine_fixtures.h"

namespace tarnvik {
namespace {

using testkit::AutoPlayer;
using testkit::FakeSink;
using testkit::EngineRig;
using testkit::WaitFor;

bool AllSlotsEmpty(const EngineThread& engine) {
  for (int j = 0; j < kChannelCount; ++j) {
    if (engine.Channel(j) != nullptr) return false;
  }
  return true;
}

int Writes(FakeSink::Shared& dev) {
  std::lock_guard lock(dev.mutex);
  return static_cast<int>(std::count(dev.calls.begin(), dev.calls.end(), "write"));
}

TEST(EngineLifecycle, StopDuringSetUpOutputsNothingAndReleasesEverything) {
  EngineRig rig;
  EngineThread* engine = nullptr;
  // The device is asked for while the engine sets up; it hands it over only once
  // Stop has been pressed, so the stop test before the first block must catch it.
  rig.wiring.output = [&] {
    while (!engine->StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::make_unique<BorrowedSink>(rig.device);
  };
  EngineThread proc(rig.wiring);
  engine = &proc;
  proc.Start(rig.settings);
  rig.Stop(proc);
  EXPECT_FALSE(proc.Running());
  EXPECT_FALSE(proc.Ended());
  EXPECT_TRUE(AllSlotsEmpty(proc));
  EXPECT_EQ(Writes(rig.dev), 0);
  EXPECT_TRUE(rig.dev.closed);
  EXPECT_EQ(rig.Events(), std::vector<std::string>{"card disabled"});
}

TEST(EngineLifecycle, RunsPacedByTheDeviceAndStopPlaysOutTheQueuedAudio) {
  EngineRig rig;
  EngineThread proc(rig.wiring);
  proc.Start(rig.settings);
  ASSERT_TRUE(WaitFor(rig.dev, [](auto& s) { return s.queued == 3; }));
  // Nothing plays: the engine waits with three blocks queued.
  for (int j = 0; j < kChannelCount; ++j) {
    SignalChannel* g = proc.Channel(j);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->FrequencyOffset(), 100 * j);
    EXPECT_EQ(g->Status(), STATUS_OFF);
    EXPECT_EQ(g->Lock(), 0);
  }
  {
    AutoPlayer player(rig.device);
    ASSERT_TRUE(WaitFor(rig.dev, [](auto& s) { return s.played.size() >= 6; }));
    rig.Stop(proc);
  }
  EXPECT_TRUE(AllSlotsEmpty(proc));
  std::lock_guard lock(rig.dev.mutex);
  EXPECT_EQ(rig.dev.queued, 0u);
  // Everything queued was played out: the card finished every block, nothing came after.
  const auto drain = std::find(rig.dev.calls.begin(), rig.dev.calls.end(), "drain");
  ASSERT_NE(drain, rig.dev.calls.end());
  EXPECT_EQ(std::count(drain, rig.dev.calls.end(), "write"), 0);
  EXPECT_EQ(rig.dev.finished.size(), rig.dev.played.size());
  EXPECT_EQ(rig.dev.calls.back(), "close");
  const auto events = rig.Events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "channels ready"), 1);
}

TEST(EngineLifecycle, ChannelEventsArePostedInOrder) {
  EngineRig rig;
  EngineThread proc(rig.wiring);
  AutoPlayer player(rig.device);
  proc.Start(rig.settings);
  while (!proc.Channel(2)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  SignalChannel* g = proc.Channel(2);
  for (int e : {CODE_CARRIER_ON, CODE_ON, int('h'), int('i'), CODE_OFF}) g->Push(e);
  // The engine runs ahead of the device; wait for the last event, however late it comes.
  const std::string last = "status 2 " + std::to_string(STATUS_OFF);
  for (int i = 0; i < 2000; ++i) {
    const auto now = rig.Events();
    if (std::find(now.begin(), now.end(), last) != now.end()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  rig.Stop(proc);
  // The fake plays faster than any card, so underflow lines and their counts come between.
  std::vector<std::string> events;
  for (const auto& e : rig.Events())
    if (e.rfind("log ", 0) != 0 && e != "underflowed") events.push_back(e);
  // The channels are ready before anything can reach them.
  const std::vector<std::string> expected = {"card disabled", "channels ready", "tx 2 on",
                                             "status 2 " + std::to_string(STATUS_ON),
                                             "char 2 h",      "char 2 i",
                                             "tx 2 off",      "status 2 " + std::to_string(STATUS_OFF)};
  std::vector<std::string> got(events.begin(), events.begin() + std::min(events.size(), expected.size()));
  EXPECT_EQ(got, expected);
}

TEST(EngineFailures, ACardThatNamesNoDeviceEndsTheEngineAndStopReturnsAtOnce) {
  EngineRig rig;
  rig.dev.openResult = AudioFailure::kNoSuchDevice;  // what the card says for a number it does not have
  rig.settings.card = "7";
  EngineThread proc(rig.wiring);
  proc.Start(rig.settings);
  while (!proc.Ended()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(rig.dev.openedDevice, -2);
  EXPECT_EQ(rig.Events(), (std::vector<std::string>{"card disabled", "box Device ID out of range"}));
  EXPECT_TRUE(AllSlotsEmpty(proc));
  rig.Stop(proc);
  EXPECT_FALSE(proc.Running());
}

TEST(EngineFailures, TheThirdChannelBufferFailingShowsOneBoxAndEnds) {
  EngineRig rig;
  std::vector<int> asked;
  rig.wiring.denyBuffer = [&](int channel) {
    asked.push_back(channel);
    return channel == 2;
  };
  EngineThread proc(rig.wiring);
  proc.Start(rig.settings);
  rig.Stop(proc);
  EXPECT_TRUE(proc.Ended());
  EXPECT_EQ(asked, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(rig.Events(), std::vector<std::string>{"error box Output Memory Error"});
  EXPECT_TRUE(rig.dev.calls.empty());  // the card was never opened
}

TEST(EngineFailures, AStalledDeviceEndsTheEngineWithTheTimeOutMessage) {
  EngineRig rig;
  EngineThread proc(rig.wiring);
  proc.Start(rig.settings);
  while (!proc.Ended()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(rig.Events(),
            (std::vector<std::string>{"card disabled", "channels ready", "box Timed out waiting for output buffers"}));
  EXPECT_TRUE(AllSlotsEmpty(proc));
  EXPECT_TRUE(rig.dev.closed);
  rig.Stop(proc);
}

TEST(EngineSettingsFields, FieldTextsAndCardNumbers) {
  struct Case {
    const char* text;
    int value;
    int device;
  };
  const Case cases[] = {{"1000", 1000, 99},  {"  -1 Auto", -1, -1}, {"1", 1, 0},    {"4", 4, 3},
                        {"3", 3, 2},         {"", 0, 99},           {"Auto", 0, 99}, {"+2x", 2, 1},
                        {"7", 7, 6},         {"12 USB Audio CODEC", 12, 11}, {"99", 99, 98},
                        {"100", 100, 99},    {"0", 0, 99},
                        {"-50", -50, 99},      {"99999999999", 2147483647, 99},
                        {"00000000000000000000000000000000005", 0, 99}};  // beyond 29 characters
  for (const auto& c : cases) {
    EXPECT_EQ(FieldInteger(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(DeviceIndexFromCard(c.text), c.device) << '"' << c.text << '"';
  }
  EXPECT_EQ(OutputBufferLength(8000), 8192);
  EXPECT_EQ(OutputBufferLength(11025), 8192);
  EXPECT_EQ(OutputBufferLength(22050), 16384);
  EXPECT_EQ(OutputBufferLength(44100), 32768);
}

TEST(EngineOutboxTest, DrainsInOrderAndCountsWhatDidNotFit) {
  EngineOutbox outbox;
  testkit::EventLog log;
  for (std::size_t i = 0; i < EngineOutbox::kCapacity + 3; ++i) outbox.CharacterSent(1, 'a', i + 1);
  EXPECT_EQ(outbox.Lost(), 3u);
  EXPECT_EQ(outbox.Drain(log), EngineOutbox::kCapacity);
  outbox.LogLine("x");
  outbox.TxOnChanged(0, true);
  EXPECT_EQ(outbox.Drain(log), 2u);
  EXPECT_EQ(log.lines.back(), "tx 0 on");
  EXPECT_EQ(outbox.Drain(log), 0u);
}

// An underflow reaches the window as its log line of old and then as a count; an RSID
// burst with its channel.
TEST(EngineOutboxTest, AnUnderflowIsItsLineThenItsCountAndABurstItsChannel) {
  EngineOutbox outbox;
  testkit::EventLog log;
  SoundLog& sound = outbox;
  sound.UnderflowLine(kUnderflowText);
  outbox.RsidSent(4);
  EXPECT_EQ(outbox.Drain(log), 2u);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"log ERROR - Output buffers Underflowed", "underflowed", "rsid 4"}));
}

// The window thread drains only when the descriptor says something waits, as its event
// loop does: every event must wake it, however the posts fall against the drains.
TEST(EngineOutboxTest, EveryEventWakesAReaderThatOnlyWatchesTheDescriptor) {
  EngineOutbox outbox;
  ASSERT_GE(outbox.WakeDescriptor(), 0);
  struct Count : testkit::EventLog {
    void CharacterSent(int, std::uint8_t, std::uint64_t) noexcept override { ++characters; }
    std::atomic<int> characters{0};
  } sink;
  constexpr int kEvents = 60000;  // fewer than the ring holds: none can be lost
  std::thread engine([&] {
    for (int i = 0; i < kEvents; ++i) {
      outbox.CharacterSent(0, 'x', 1);
      if (i % 7 == 0) std::this_thread::yield();
    }
  });
  bool stalled = false;
  while (sink.characters.load() < kEvents) {
    pollfd wake{outbox.WakeDescriptor(), POLLIN, 0};
    if (::poll(&wake, 1, 5000) == 0) {  // a bound, not a measurement: nothing came for 5 s
      stalled = true;
      break;
    }
    outbox.Drain(sink);
  }
  engine.join();
  EXPECT_FALSE(stalled) << sink.characters.load() << " of " << kEvents << " events drained before the wake stopped";
  EXPECT_EQ(outbox.Lost(), 0u);
}

}  // namespace
}  // namespace tarnvik
