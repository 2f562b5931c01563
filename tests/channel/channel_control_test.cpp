#include "channel/channel_control.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "channel/sequences.h"
#include "engine/channel_source.h"
#include "signal/channel_queue.h"
#include "signal/codes.h"
#include "signal/signal_channel.h"
#include "signal/station_id.h"

namespace tarnvik {
namespace {

constexpr std::size_t kRing = ChannelQueue::kCapacity;

// The engine's low-water notices, as the station hears of them.
struct Notices : ChannelEvents {
  void TxOnChanged(int, bool) noexcept override {}
  void StatusChanged(int, int) noexcept override {}
  void CharacterSent(int, std::uint8_t, std::uint64_t) noexcept override {}
  void QueueLow(int) noexcept override { low.store(true); }
  std::atomic<bool> low{false};
};

// One generator standing in for a running engine's channel 3, as the engine has it after
// its first block; `running` false is the engine gone.
struct Rig : ChannelSource {
  Rig() : generator(&notices), control(2, [this](const std::string& line) { log.push_back(line); }) {
    generator.SetChannel(2, 200);
    generator.SetHomeMode(MODE_QPSK);
    generator.Init(8000, 1200.0, MODE_SILENT);
    generator.Update(8000, 1200.0, 0, 0, 1);
    control.Attach(this, ChannelRun{MODE_QPSK, "N0CALL"});
  }
  SignalChannel* Channel(int j) const noexcept override {
    return running && j == 2 ? const_cast<SignalChannel*>(&generator) : nullptr;
  }
  void SetChannelFrequency(int j, double hz) noexcept override { moved.emplace_back(j, hz); }
  std::vector<std::pair<int, double>> moved;
  // What the engine takes from the ring, with the control codes' effects; the feeder runs
  // on the engine's low-water notices, as the station runs it.
  std::vector<int> Take() {
    std::vector<int> entries;
    int e = 0;
    for (;;) {
      const bool taken = generator.Pop(e);
      if (notices.low.exchange(false)) control.Feed();
      if (taken) {
        entries.push_back(e);
      } else if (generator.Queued() == 0) {
        break;
      }
    }
    return entries;
  }

  Notices notices;
  SignalChannel generator;
  bool running = true;
  std::vector<std::string> log;
  ChannelControl control;
};

std::vector<int> Text(const std::string& text) {
  std::vector<int> entries;
  for (unsigned char c : text) entries.push_back(c);
  return entries;
}

TEST(ChannelOperations, EachQueuesItsSequence) {
  struct Case {
    const char* name;
    std::function<bool(ChannelControl&)> operation;
    std::vector<int> entries;  // as the engine takes them
  };
  std::vector<int> welcome = {CODE_ON, MODE_QPSK};
  welcome.insert(welcome.end(), 31, CODE_IDLE);
  const Case cases[] = {
      {"start", [](ChannelControl& c) { return c.StartTransmission(); }, {MODE_QPSK, CODE_IDLE, CODE_ON}},
      {"switch on", [](ChannelControl& c) { return c.SwitchOn(); },
       {MODE_QPSK, CODE_IDLE, CODE_IDLE, CODE_ON}},
      {"on", [](ChannelControl& c) { return c.MarkOn(); }, {CODE_ON}},
      {"off", [](ChannelControl& c) { return c.MarkOff(); }, {CODE_OFF, CODE_CARRIER_OFF}},
      {"wrap-off", [](ChannelControl& c) { return c.SwitchOffAfterQueued(); },
       {CODE_OFF, CODE_NOP, CODE_CARRIER_OFF}},
      {"idle", [](ChannelControl& c) { return c.Idle(); }, {CODE_IDLE}},
      {"carrier off", [](ChannelControl& c) { return c.CarrierOff(); }, {CODE_CARRIER_OFF}},
      {"text", [](ChannelControl& c) { return c.SendText("hi\xff"); }, {'h', 'i', 255}},
      {"welcome", [](ChannelControl& c) { return c.WelcomeRemoteUser(); }, welcome},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Rig rig;
    EXPECT_TRUE(k.operation(rig.control));
    EXPECT_EQ(rig.Take(), k.entries);
    EXPECT_EQ(rig.generator.Lock(), 0) << "only files and identifications hold the channel";
  }
}

TEST(ChannelOperations, AFileFramesItsHeaderAndTextAndHoldsTheChannelUntilItIsSent) {
  struct Case {
    const char* name;
    FileTransmission file;
    bool locks;
  };
  const Case cases[] = {
      {"header and file", {std::string("hdr"), std::string("txt")}, true},
      {"no header", {std::nullopt, std::string("txt")}, true},
      {"no file", {std::string("hdr"), std::nullopt}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Rig rig;
    ASSERT_TRUE(rig.control.SendFile(k.file));
    EXPECT_EQ(rig.generator.Lock(), k.locks ? LOCK_BUSY : 0);
    std::vector<int> expected = {CODE_FILE};
    if (k.file.header) {
      expected.insert(expected.end(), {'\r', '\n', 'h', 'd', 'r'});
    }
    if (k.file.body) {
      expected.push_back(CODE_FILE);
      expected.insert(expected.end(), 10, CODE_IDLE);
      expected.insert(expected.end(), {'\r', '\n', 't', 'x', 't'});
      expected.insert(expected.end(), 10, CODE_IDLE);
      expected.push_back(CODE_UNLOCK);
    }
    expected.push_back(CODE_ON);
    EXPECT_EQ(rig.Take(), expected);
    EXPECT_EQ(rig.generator.Lock(), k.locks ? LOCK_FREE : 0);
  }
}

// With the run's RSID on, a file (but not an empty one) and a remote user's first text
// go out behind the mode's RSID and a preamble; other text, and a run with it off, never.
TEST(ChannelOperations, TheRsidGoesAheadOfAFileAndAUsersFirstTextWhenTheRunHasItOn) {
  std::vector<int> rsid = {CODE_RSID, MODE_QPSK};
  rsid.insert(rsid.end(), 4000 / 256, CODE_IDLE);  // half a second of reversals at 31.25 Bd
  auto with = [&rsid](std::vector<int> entries) {
    entries.insert(entries.begin(), rsid.begin(), rsid.end());
    return entries;
  };
  std::vector<int> file = {CODE_FILE, '\r', '\n', 'h', CODE_FILE};
  file.insert(file.end(), 10, CODE_IDLE);
  file.insert(file.end(), {'\r', '\n', 't'});
  file.insert(file.end(), 10, CODE_IDLE);
  file.insert(file.end(), {CODE_UNLOCK, CODE_ON});
  struct Case {
    const char* name;
    bool on;
    std::function<bool(ChannelControl&)> operation;
    std::vector<int> entries;
  };
  const Case cases[] = {
      {"file", true, [](ChannelControl& c) { return c.SendFile({std::string("h"), std::string("t")}); }, with(file)},
      {"file, off", false, [](ChannelControl& c) { return c.SendFile({std::string("h"), std::string("t")}); }, file},
      {"nothing to send", true, [](ChannelControl& c) { return c.SendFile({}); }, {CODE_FILE, CODE_ON}},
      {"first text", true, [](ChannelControl& c) { return c.SendFirstText("hi"); }, with({'h', 'i'})},
      {"first text, off", false, [](ChannelControl& c) { return c.SendFirstText("hi"); }, {'h', 'i'}},
      {"later text", true, [](ChannelControl& c) { return c.SendText("hi"); }, {'h', 'i'}},
      {"start", true, [](ChannelControl& c) { return c.StartTransmission(); }, {MODE_QPSK, CODE_IDLE, CODE_ON}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Rig rig;
    rig.control.Attach(&rig, ChannelRun{MODE_QPSK, "N0CALL", k.on});
    EXPECT_TRUE(k.operation(rig.control));
    EXPECT_EQ(rig.Take(), k.entries);
  }
}

TEST(ChannelOperations, TheIdentificationAndTheSignOffHoldTheChannel) {
  Rig rig;
  ASSERT_TRUE(rig.control.SendStationId());
  EXPECT_EQ(rig.generator.Lock(), LOCK_BUSY);
  std::vector<int> id = StationIdEntries("N0CALL", 2, MODE_QPSK);
  EXPECT_EQ(rig.Take(), id);
  EXPECT_EQ(rig.generator.Lock(), LOCK_FREE);

  ASSERT_TRUE(rig.control.SignOffRemoteUser());
  EXPECT_EQ(rig.generator.Lock(), LOCK_BUSY);
  std::vector<int> signOff(15, CODE_CARRIER_ON);
  signOff.push_back(CODE_CARRIER_OFF);
  signOff.insert(signOff.end(), id.begin(), id.end());
  signOff.insert(signOff.end(), {CODE_OFF, CODE_NOP, CODE_CARRIER_OFF});
  EXPECT_EQ(rig.Take(), signOff);
}

// A plan changed during the run: the next switch-on is in the new mode, the tone moves.
TEST(ChannelOperations, APlanChangeTakesTheNextSwitchOnAndMovesTheTone) {
  Rig rig;
  ASSERT_TRUE(rig.control.ChangePlan(MODE_BPSK, std::nullopt));
  EXPECT_TRUE(rig.moved.empty());
  ASSERT_TRUE(rig.control.StartTransmission());
  EXPECT_EQ(rig.Take(), (std::vector<int>{MODE_BPSK, CODE_IDLE, CODE_ON}));
  EXPECT_EQ(rig.generator.Mode(), MODE_BPSK);
  ASSERT_TRUE(rig.control.ChangePlan(MODE_CW, 1750.0));
  EXPECT_EQ(rig.moved, (std::vector<std::pair<int, double>>{{2, 1750.0}}));
  ASSERT_TRUE(rig.control.MarkOn());
  rig.Take();
  EXPECT_EQ(rig.generator.Mode(), MODE_CW);
  rig.running = false;
  EXPECT_FALSE(rig.control.ChangePlan(MODE_QPSK, 900.0));
}

// Pops `count` entries as the engine would, feeding the backlog; the last one taken.
int TakeEntries(Rig& rig, std::size_t count) {
  int e = 0;
  while (count > 0) {
    const bool taken = rig.generator.Pop(e);
    if (rig.notices.low.exchange(false)) rig.control.Feed();
    if (taken) --count;
    if (!taken && rig.generator.Queued() == 0 && rig.control.Backlog() == 0) return 0;
  }
  return e;
}

// From the sign-off until the engine takes the off at its end, and no longer: an off
// queued before it, or the backlog in front of it, does not end it early.
TEST(ChannelOperations, ASignOffIsClosingUntilTheEngineTakesItsOwnOff) {
  struct Case {
    const char* name;
    std::size_t textBefore;  // queued in front of the sign-off
    bool offBefore;          // an off in front of it too
  };
  const Case cases[] = {
      {"AloneInTheRing", 0, false},
      {"BehindAnOffAlreadyQueued", 10, true},
      {"BehindABacklog", kRing + 100, false},
  };
  const std::size_t signOff = SignOffEntries("N0CALL", 2, MODE_QPSK).size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    EXPECT_FALSE(rig.control.Closing());
    if (c.textBefore > 0) {
      ASSERT_TRUE(rig.control.SendText(std::string(c.textBefore, 'x')));
    }
    if (c.offBefore) {
      ASSERT_TRUE(rig.control.MarkOff());
    }
    ASSERT_TRUE(rig.control.SignOffRemoteUser());
    EXPECT_TRUE(rig.control.Closing());
    rig.control.SwitchedOff();
    EXPECT_TRUE(rig.control.Closing()) << "nothing taken yet";
    std::size_t ahead = c.textBefore;
    if (c.offBefore) {
      ASSERT_EQ(TakeEntries(rig, ahead + 1), CODE_OFF);
      rig.control.SwitchedOff();
      EXPECT_TRUE(rig.control.Closing()) << "the earlier off";
      ahead = 0;
    }
    TakeEntries(rig, ahead + signOff - 2);
    rig.control.SwitchedOff();
    EXPECT_TRUE(rig.control.Closing()) << "all but its off taken";
    ASSERT_EQ(TakeEntries(rig, 1), CODE_OFF);
    EXPECT_TRUE(rig.control.Closing()) << "until the station hears of it";
    rig.control.SwitchedOff();
    EXPECT_FALSE(rig.control.Closing());
  }
}

TEST(ChannelOperations, ClearingOrDetachingEndsASignOff) {
  for (const bool detach : {false, true}) {
    SCOPED_TRACE(detach);
    Rig rig;
    ASSERT_TRUE(rig.control.SignOffRemoteUser());
    ASSERT_TRUE(rig.control.Closing());
    if (detach) {
      rig.control.Detach();
    } else {
      rig.control.SwitchOffNow();
    }
    EXPECT_FALSE(rig.control.Closing());
  }
}

TEST(ChannelOperations, WithoutARunningEngineNothingIsQueuedOrHeld) {
  Rig rig;
  rig.running = false;
  EXPECT_FALSE(rig.control.Available());
  EXPECT_FALSE(rig.control.SendStationId());
  EXPECT_FALSE(rig.control.SendFile({std::string("h"), std::string("t")}));
  EXPECT_FALSE(rig.control.SendText("x"));
  rig.control.SwitchOffNow();
  EXPECT_EQ(rig.generator.Lock(), 0);
  EXPECT_EQ(rig.control.Backlog(), 0u);
  rig.running = true;
  EXPECT_EQ(rig.generator.Queued(), 0u);
}

// More than the ring holds: the rest waits in order and the feeder moves it on; later
// transmissions queue behind it, never ahead.
TEST(ChannelBacklog, WhatDoesNotFitWaitsInOrderBehindTheRing) {
  Rig rig;
  std::string text;
  for (std::size_t i = 0; i < kRing + 5000; ++i) text += static_cast<char>('a' + i % 26);
  ASSERT_TRUE(rig.control.SendText(text));
  EXPECT_EQ(rig.generator.Queued(), kRing);
  EXPECT_EQ(rig.control.Backlog(), 5000u);
  ASSERT_TRUE(rig.control.MarkOn());
  EXPECT_EQ(rig.control.Backlog(), 5001u) << "behind the text, though the ring has no room either way";
  std::vector<int> expected = Text(text);
  expected.push_back(CODE_ON);
  EXPECT_EQ(rig.Take(), expected);
  EXPECT_EQ(rig.control.Backlog(), 0u);
}

TEST(ChannelBacklog, ATransmissionBeyondItsBoundIsRefusedWholeAndNothingEarlierIsLost) {
  Rig rig;
  ASSERT_TRUE(rig.control.SendText(std::string(kRing + ChannelControl::kBacklogEntries - 10, 'a')));
  EXPECT_EQ(rig.control.Backlog(), ChannelControl::kBacklogEntries - 10);
  EXPECT_FALSE(rig.control.SendFile({std::nullopt, std::string(20, 'b')}));
  EXPECT_EQ(rig.generator.Lock(), 0) << "a refused file holds nothing";
  ASSERT_EQ(rig.log.size(), 1u);
  EXPECT_EQ(rig.log[0], "*Err Channel 3 backlog full - transmission of 46 refused");
  ASSERT_TRUE(rig.control.SendText("zz")) << "what still fits is taken";
  const std::vector<int> taken = rig.Take();
  ASSERT_EQ(taken.size(), kRing + ChannelControl::kBacklogEntries - 8);
  EXPECT_EQ(taken[taken.size() - 3], 'a');
  EXPECT_EQ(taken[taken.size() - 2], 'z');
}

// A writer who keeps sending into a full backlog: the first refusal is logged, the rest
// counted and told in one line once the backlog drains; then a refusal is logged again.
TEST(ChannelBacklog, RefusalsAreLoggedOnceUntilTheBacklogDrainsThenCounted) {
  Rig rig;
  ASSERT_TRUE(rig.control.SendText(std::string(kRing + ChannelControl::kBacklogEntries - 10, 'a')));
  for (int i = 0; i < 5000; ++i) EXPECT_FALSE(rig.control.SendText(std::string(2046, 'b')));
  EXPECT_FALSE(rig.control.SendFile({std::nullopt, std::string(20, 'c')}));
  ASSERT_TRUE(rig.control.SendText(std::string(10, 'd'))) << "what still fits is taken";
  EXPECT_EQ(rig.log, std::vector<std::string>{"*Err Channel 3 backlog full - transmission of 2046 refused"});
  EXPECT_EQ(rig.control.RefusedTransmissions(), 5001u);
  EXPECT_EQ(rig.control.RefusedEntries(), 5000u * 2046u + 46u);

  const std::vector<int> taken = rig.Take();
  EXPECT_EQ(taken.size(), kRing + ChannelControl::kBacklogEntries);
  EXPECT_EQ(rig.log, (std::vector<std::string>{"*Err Channel 3 backlog full - transmission of 2046 refused",
                                               "*Err Channel 3 backlog full - 5000 more transmissions of 10228000 refused"}));
  EXPECT_EQ(rig.control.RefusedTransmissions(), 0u);

  // Drained: the next refusal is logged again; one alone adds no count line, and a Stop
  // that drops the backlog tells what it held back.
  ASSERT_TRUE(rig.control.SendText(std::string(kRing + ChannelControl::kBacklogEntries, 'e')));
  EXPECT_FALSE(rig.control.SendText("f"));
  rig.Take();
  EXPECT_EQ(rig.log.size(), 3u);
  EXPECT_EQ(rig.log.back(), "*Err Channel 3 backlog full - transmission of 1 refused");
  ASSERT_TRUE(rig.control.SendText(std::string(kRing + ChannelControl::kBacklogEntries, 'g')));
  EXPECT_FALSE(rig.control.SendText("hh"));
  EXPECT_FALSE(rig.control.SendText("iii"));
  rig.control.Detach();
  EXPECT_EQ(rig.log, (std::vector<std::string>{"*Err Channel 3 backlog full - transmission of 2046 refused",
                                               "*Err Channel 3 backlog full - 5000 more transmissions of 10228000 refused",
                                               "*Err Channel 3 backlog full - transmission of 1 refused",
                                               "*Err Channel 3 backlog full - transmission of 2 refused",
                                               "*Err Channel 3 backlog full - 1 more transmission of 3 refused"}));
}

// The operator's switch-off on a full ring: the clear and the off behind it must reach
// the engine, though the ring has no room when they are asked for.
TEST(ChannelBacklog, SwitchingOffAFullChannelSilencesItAndStillSwitchesItOff) {
  Rig rig;
  ASSERT_TRUE(rig.control.SendText(std::string(kRing + 100, 'x')));
  rig.generator.SetMode(MODE_BPSK);
  rig.control.SwitchOffNow();
  EXPECT_EQ(rig.generator.Mode(), MODE_SILENT);
  EXPECT_EQ(rig.Take(), (std::vector<int>{CODE_OFF, CODE_NOP, CODE_CARRIER_OFF}));
  EXPECT_EQ(rig.control.Backlog(), 0u);
}

TEST(ChannelBacklog, DetachingDropsWhatWaitsAndLaterNoticesFindNothing) {
  Rig rig;
  ASSERT_TRUE(rig.control.SendText(std::string(kRing + 100, 'x')));
  rig.control.Detach();
  EXPECT_EQ(rig.control.Backlog(), 0u);
  EXPECT_FALSE(rig.control.Available());
  rig.control.Feed();  // a low-water notice that was already on its way
  EXPECT_FALSE(rig.control.SendText("y"));
  EXPECT_EQ(rig.generator.Queued(), kRing);
}

// The engine thread drains while the window thread queues more than the ring holds and
// feeds on the engine's low-water notices: everything arrives, in order.
TEST(ChannelBacklog, TheFeederKeepsUpWithALiveConsumer) {
  Notices notices;
  struct Source : ChannelSource {
    SignalChannel* Channel(int) const noexcept override { return generator; }
    SignalChannel* generator = nullptr;
  } source;
  SignalChannel generator(&notices);
  generator.Init(8000, 1000.0, MODE_SILENT);
  generator.Update(8000, 1000.0, 0, 0, 1);
  source.generator = &generator;
  ChannelControl control(0, [](const std::string&) {});
  control.Attach(&source, ChannelRun{MODE_BPSK, "N0CALL"});

  const std::size_t total = 3 * kRing;
  std::atomic<bool> ordered{true};
  std::atomic<std::size_t> received{0};
  std::thread engine([&] {
    int entry = 0;
    std::size_t expected = 0;
    while (expected < total) {
      if (!generator.Pop(entry)) {
        std::this_thread::yield();
        continue;
      }
      if (entry != static_cast<int>(expected % 200)) ordered = false;
      ++expected;
      received.store(expected);
    }
  });
  std::string text;
  for (std::size_t i = 0; i < total; ++i) text += static_cast<char>(i % 200);
  ASSERT_TRUE(control.SendText(text));
  while (received.load() < total) {
    if (notices.low.exchange(false)) control.Feed();
    std::this_thread::yield();
  }
  engine.join();
  EXPECT_TRUE(ordered.load());
  EXPECT_EQ(control.Backlog(), 0u);
}

}  // namespace
}  // namespace tarnvik
