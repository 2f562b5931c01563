// A sound card that fails while the engine runs and comes back: the real engine thread
// on a card that goes away and returns on the test's cue.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "audio/borrowed_sink.h"
#include "engine/card_choice.h"
#include "engine/card_retry.h"
#include "engine_fixtures.h"
#include "returning_card.h"
#include "signal/codes.h"

namespace tarnvik {
namespace {

using testkit::EngineRig;
using testkit::ReturningCard;

constexpr auto kPatience = std::chrono::seconds(60);  // a bound for sanitizer builds, not a measurement

// An engine on the returning card, its transmitter keyed through a recorder; channel 1
// sends text so that no two blocks are alike.
struct CardRig {
  explicit CardRig(std::chrono::milliseconds unit = std::chrono::milliseconds(1)) {
    rig.wiring.output = [this] { return std::make_unique<BorrowedSink>(card); };
    rig.wiring.cardRetryUnit = unit;
    rig.wiring.keyTransmitter = [this](bool on) { rig.outbox.LogLine(on ? "key on" : "key off"); };
    rig.wiring.beforeFirstBlock = [](int channel, SignalChannel& g, const ChannelPlan&) {
      if (channel != 0) return;
      g.Push(MODE_BPSK);
      g.Push(CODE_CARRIER_ON);
      for (int n = 0; n < 2000; ++n) g.Push("the news of the day, read out in full "[n % 38]);
    };
  }
  // Takes what the engine posts until pred holds on it.
  template <class Pred>
  bool WaitForEvents(Pred pred) {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < until) {
      if (pred(rig.Events())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  static int Count(const std::vector<std::string>& events, const std::string& start) {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [&](const std::string& e) { return e.rfind(start, 0) == 0; }));
  }
  static std::ptrdiff_t Index(const std::vector<std::string>& events, const std::string& start) {
    const auto it = std::find_if(events.begin(), events.end(), [&](const std::string& e) { return e.rfind(start, 0) == 0; });
    return it == events.end() ? -1 : it - events.begin();
  }

  ReturningCard card;
  EngineRig rig;
};

TEST(EngineCard, BackOffIsOneTwoFourEightSixteenThenThirty) {
  const int expected[] = {1, 2, 4, 8, 16, 30, 30, 30};
  for (int tries = 1; tries <= 8; ++tries) EXPECT_EQ(CardRetryUnits(tries), expected[tries - 1]) << "try " << tries;
}

TEST(EngineCard, ACardThatFailsAndReturnsPlaysOnWithNothingLostOrPlayedTwice) {
  CardRig c;
  EngineThread engine(c.rig.wiring);
  engine.Start(c.rig.settings);
  ASSERT_TRUE(c.card.WaitFor([](const ReturningCard& k) { return k.PlayedCount() >= 5; }));
  c.card.Unplug();
  // Tries at 1, 2, 4, 8 and 16 units, then every 30.
  ASSERT_TRUE(c.WaitForEvents([](const auto& e) { return CardRig::Count(e, "card retried") >= 7; }));
  EXPECT_TRUE(engine.WaitingForCard());
  const std::size_t writtenWhileAway = c.card.Written().size();
  c.card.Plug();
  ASSERT_TRUE(c.WaitForEvents([](const auto& e) { return CardRig::Count(e, "card back") == 1; }));
  ASSERT_TRUE(c.card.WaitFor([&](const ReturningCard& k) { return k.PlayedCount() >= writtenWhileAway + 5; }));
  EXPECT_FALSE(engine.WaitingForCard());
  c.rig.Stop(engine);
  EXPECT_FALSE(engine.Ended()) << "a card that came back ends the run only at Stop";

  // Nothing was rendered while the card was away: every try found the blocks written
  // when it went.
  const std::vector<std::size_t> atReopens = c.card.WrittenAtReopens();
  ASSERT_GE(atReopens.size(), 8u);
  for (const std::size_t n : atReopens) EXPECT_EQ(n, writtenWhileAway);
  // What was written before it went played after it came back, once, in order.
  EXPECT_EQ(c.card.Played(), c.card.Written());

  const std::vector<std::string> events = c.rig.Events();
  const auto lost = CardRig::Index(events, "card lost");
  ASSERT_GE(lost, 0);
  EXPECT_EQ(events[lost], std::string("card lost ") + AudioFailureText(ReturningCard::kGone));
  EXPECT_EQ(CardRig::Count(events, "card lost"), 1);
  // Unkeyed at once, keyed again once the card plays, before the audio it kept.
  EXPECT_EQ(events[lost + 1], "log key off");
  std::vector<std::string> retried;
  for (const std::string& e : events)
    if (e.rfind("card retried", 0) == 0) retried.push_back(e);
  const std::string absent = AudioFailureText(ReturningCard::kAbsent);
  const int nextMs[] = {2, 4, 8, 16, 30, 30};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(retried[i], "card retried " + std::to_string(i + 1) + " " + absent + " next " + std::to_string(nextMs[i]));
  const auto back = CardRig::Index(events, "card back");
  EXPECT_EQ(events[back], "card back " + std::to_string(retried.size() + 1) + " device -1");
  EXPECT_EQ(events[back - 1], "log key on");
  EXPECT_EQ(CardRig::Count(events, "log key on"), 2);  // at the start and after the return
  EXPECT_EQ(events.back(), "log key off");
}

TEST(EngineCard, ACardThatComesBackUnderAnotherNumberIsOpenedAsFound) {
  CardRig c;
  std::atomic<int> found{kCardAbsent};  // the name is not among the devices yet
  c.rig.wiring.findCard = [&] { return found.load(); };
  EngineThread engine(c.rig.wiring);
  engine.Start(c.rig.settings);
  ASSERT_TRUE(c.card.WaitFor([](const ReturningCard& k) { return k.PlayedCount() >= 2; }));
  c.card.Unplug();
  ASSERT_TRUE(c.WaitForEvents([](const auto& e) { return CardRig::Count(e, "card retried") >= 2; }));
  // Not among the devices: the card is not even opened.
  EXPECT_TRUE(c.card.ReopenedDevices().empty());
  c.card.Plug();
  found = 4;
  ASSERT_TRUE(c.WaitForEvents([](const auto& e) { return CardRig::Count(e, "card back") == 1; }));
  c.rig.Stop(engine);
  EXPECT_EQ(c.card.ReopenedDevices(), std::vector<int>{4});
  const std::vector<std::string> events = c.rig.Events();
  EXPECT_EQ(events[CardRig::Index(events, "card retried 1")],
            std::string("card retried 1 ") + kCardAbsentText + " next 2");
  const auto back = CardRig::Index(events, "card back");
  ASSERT_NE(back, -1);
  EXPECT_TRUE(events[back].ends_with(" device 4")) << events[back];
}

TEST(EngineCard, StopWhileWaitingForTheCardEndsTheRunAtOnce) {
  // An hour between tries: only Stop can end the wait.
  CardRig c(std::chrono::hours(1));
  EngineThread engine(c.rig.wiring);
  engine.Start(c.rig.settings);
  ASSERT_TRUE(c.card.WaitFor([](const ReturningCard& k) { return k.PlayedCount() >= 2; }));
  c.card.Unplug();
  ASSERT_TRUE(c.WaitForEvents([](const auto& e) { return CardRig::Count(e, "card lost") == 1; }));
  ASSERT_TRUE(engine.WaitingForCard());
  c.rig.Stop(engine);
  EXPECT_FALSE(engine.Ended()) << "a stop, not a failure";
  EXPECT_FALSE(engine.WaitingForCard());
  EXPECT_TRUE(c.card.ReopenedDevices().empty());
  const std::vector<std::string> events = c.rig.Events();
  EXPECT_EQ(CardRig::Count(events, "log key off"), 1);
  EXPECT_EQ(CardRig::Count(events, "card retried"), 0);
}

TEST(EngineCard, ProgressGrowsWithTheBlocksAndWhileTheEngineWaitsForItsCard) {
  CardRig c(std::chrono::milliseconds(5));
  EngineThread engine(c.rig.wiring);
  EXPECT_EQ(engine.Progress(), 0u);
  engine.Start(c.rig.settings);
  ASSERT_TRUE(c.card.WaitFor([](const ReturningCard& k) { return k.PlayedCount() >= 3; }));
  const std::uint64_t playing = engine.Progress();
  EXPECT_GT(playing, 0u);
  c.card.Unplug();
  ASSERT_TRUE(c.WaitForEvents([](const auto& e) { return CardRig::Count(e, "card retried") >= 2; }));
  const std::uint64_t waiting = engine.Progress();
  EXPECT_GT(waiting, playing);
  ASSERT_TRUE(c.WaitForEvents([](const auto& e) { return CardRig::Count(e, "card retried") >= 3; }));
  EXPECT_GT(engine.Progress(), waiting);
  c.rig.Stop(engine);
}

}  // namespace
}  // namespace tarnvik
