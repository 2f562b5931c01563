#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "psk_demod.h"
#include "signal/station_id.h"
#include "signal/symbol_sources.h"
#include "signal_fixtures.h"

namespace tarnvik {
namespace {

// Runs the keyer over a list of entries; records every symbol and the slot in which
// each pop (also an empty one) happened.
struct Keying {
  std::vector<int> symbols;
  std::vector<int> popSlots;

  explicit Keying(std::deque<int> entries, int slots = 400) {
    SymbolRegisters r;
    for (int slot = 0; slot < slots; ++slot) {
      symbols.push_back(CwSymbol(r, [&](int& e) {
        popSlots.push_back(slot);
        if (entries.empty()) return false;
        e = entries.front();
        entries.pop_front();
        return true;
      }));
    }
  }
  // Slots from the pop of entry i to the next pop.
  int SlotsOf(std::size_t i) const { return popSlots.at(i + 1) - popSlots.at(i); }
};

TEST(CwKeyer, LetterEIsOneDotThenKeyUpForGood) {
  const Keying k({'E'});
  EXPECT_EQ(k.SlotsOf(0), 10);
  const std::vector<int> expected = {5, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};
  EXPECT_EQ(std::vector<int>(k.symbols.begin(), k.symbols.begin() + 12), expected);
  for (std::size_t s = 2; s < k.symbols.size(); ++s) ASSERT_EQ(k.symbols[s], 4) << s;
}

TEST(CwKeyer, CharactersFollowWithoutAnEmptySlot) {
  const Keying k({'E', 'T', ' ', 'E'});
  EXPECT_EQ(k.SlotsOf(0), 10);  // dot 2, gap 3, end of character 5
  EXPECT_EQ(k.SlotsOf(1), 14);  // dash 6, gap 3, end of character 5
  EXPECT_EQ(k.SlotsOf(2), 10);  // word gap
  const std::vector<int> t(k.symbols.begin() + 10, k.symbols.begin() + 24);
  EXPECT_EQ(t, (std::vector<int>{5, 5, 5, 5, 5, 5, 4, 4, 4, 4, 4, 4, 4, 4}));
}

TEST(CwKeyer, EntriesWithoutMorseCostOneKeyUpSlot) {
  for (int entry : std::initializer_list<int>{'-', '\n', '@', '[', '{', 128, 200, 255, CODE_CARRIER_ON, CODE_IDLE, CODE_NOP}) {
    const Keying k({entry, 'E'});
    EXPECT_EQ(k.SlotsOf(0), 1) << entry;
    EXPECT_EQ(k.symbols[0], 4) << entry;
    EXPECT_EQ(k.symbols[1], 5) << entry;
  }
}

TEST(CwKeyer, LowerCaseSendsAsUpperCase) {
  for (char c = 'a'; c <= 'z'; ++c) {
    EXPECT_EQ(Keying({c}).symbols, Keying({c - 'a' + 'A'}).symbols) << c;
  }
}

TEST(CwKeyer, IdentificationOfN0CallOnChannel3Takes753Slots) {
  SignalChannel gen;
  gen.SetChannel(2, 200);
  ASSERT_TRUE(gen.Init(8000, 1200.0, MODE_BPSK));
  for (int e : StationIdEntries("N0CALL", 2, MODE_BPSK)) gen.Push(e);
  int entry = 0;
  while (gen.Pop(entry) && entry != CODE_CW) {
  }
  ASSERT_EQ(entry, CODE_CW);
  SymbolRegisters r;
  int slot = 0;
  int endSlot = -1;
  for (; slot < 2000 && endSlot < 0; ++slot) {
    CwSymbol(r, [&](int& e) {
      if (!gen.Pop(e)) return false;
      if (e == CODE_BPSK) endSlot = slot;
      return true;
    });
  }
  EXPECT_EQ(endSlot, 753);
}

TEST(CwKeyer, DotIs512SamplesAndItsGap768At8000) {
  testkit::Channel ch(8000, 1000.0);
  ch.Push({CODE_CW, 'I'});
  const auto y = ch.Render(3.0);
  const auto keys = testkit::KeyStates(y, 8000, 1000.0, testkit::kCarrierPeak);
  // Key state at the end of each slot from sample 0: the second slot pops CODE_CW,
  // the third pops 'I' and rises.
  const std::vector<bool> expected = {false, false, true, true, false, false, false, true, true, false};
  ASSERT_GE(keys.size(), expected.size() + 20);
  EXPECT_EQ(std::vector<bool>(keys.begin(), keys.begin() + expected.size()), expected);
  for (std::size_t n = expected.size(); n < keys.size(); ++n) EXPECT_FALSE(keys[n]) << n;

  // And between the half-amplitude points of the edges, which take a whole slot each.
  // 1000 Hz has eight samples a period: twice the mean square over one is the
  // envelope squared.
  std::vector<std::size_t> crossings;
  bool on = false;
  const double half = testkit::kCarrierPeak / 2;
  for (std::size_t j = 4; j + 4 < y.size(); ++j) {
    double square = 0.0;
    for (std::size_t i = j - 4; i < j + 4; ++i) square += y[i] * y[i] / 4;
    if ((square > half * half) != on) {
      on = !on;
      crossings.push_back(j);
    }
  }
  ASSERT_EQ(crossings.size(), 4u);
  EXPECT_NEAR(static_cast<double>(crossings[1] - crossings[0]), 512, 2);
  EXPECT_NEAR(static_cast<double>(crossings[2] - crossings[1]), 768, 2);
  EXPECT_NEAR(static_cast<double>(crossings[3] - crossings[2]), 512, 2);
}

// An identification on a faster channel: the Morse keys on 32 ms slots, the PSK on
// either side on the channel's own. The lengths change only at boundaries and the
// clock and phases run on through them, or a receiver on the channel's slot grid
// would lose the text after the Morse.
TEST(Identification, OnAFasterChannelKeysIn32MillisecondSlotsAndComesBackToItsRate) {
  struct Case {
    int mode;
    int slotSubSteps;
    bool qpsk;
    const char* word;
  };
  const Case cases[] = {
      {MODE_BPSK63, 128, false, "PSK63"},
      {MODE_QPSK63, 128, true, "PSK63"},
      {MODE_BPSK125, 64, false, "PSK125"},
      {MODE_QPSK125, 64, true, "PSK125"},
  };
  for (const Case& c : cases) {
    for (int rate : testkit::kRates) {
      SCOPED_TRACE(testing::Message() << c.word << (c.qpsk ? " QPSK" : " BPSK") << " at " << rate);
      testkit::Channel ch(rate, 1500.0);
      ch.Push({c.mode, CODE_IDLE, CODE_IDLE, CODE_IDLE, CODE_IDLE, CODE_IDLE, CODE_IDLE, CODE_IDLE, CODE_IDLE});
      ch.PushText("before ");
      for (int e : StationIdEntries("N0CALL", 2, c.mode)) ch.generator.Push(e);
      ch.PushText("after");
      for (int i = 0; i < 8; ++i) ch.generator.Push(CODE_IDLE);
      const auto y = ch.Render(30.0, 0.0008);
      ASSERT_EQ(ch.generator.Queued(), 0u);

      const double level = testkit::kCarrierPeak;
      const std::string psk = c.qpsk ? testkit::ReceiveQpsk(y, rate, 1500.0, level, c.slotSubSteps)
                                     : testkit::ReceiveBpsk(y, rate, 1500.0, level, c.slotSubSteps);
      EXPECT_EQ(psk, "before \n\nafter");

      // Keyed on the channel's grid, perSlot states to a Morse slot.
      const int perSlot = 256 / c.slotSubSteps;
      const auto keys = testkit::KeyStates(y, rate, 1500.0, level, c.slotSubSteps);
      const std::string morse = testkit::DecodeMorse(keys, perSlot);
      EXPECT_NE(morse.find("DE N0CALL N0CALL " + std::string(c.word) + "/CH3"), std::string::npos) << morse;

      // From the last long key-up before the text (the keyer may first empty what the
      // QPSK source left in the registers it shares) to the key-up before the PSK comes
      // back, every run is a whole number of 32 ms slots, give or take the state an edge
      // moves it by.
      std::vector<std::pair<bool, int>> runs;
      for (std::size_t i = 0; i < keys.size();) {
        const bool on = keys[i];
        int run = 0;
        while (i < keys.size() && keys[i] == on) ++i, ++run;
        runs.push_back({on, run});
      }
      std::size_t first = runs.size();
      for (std::size_t r = 0; r + 2 < runs.size(); ++r) {
        if (!runs[r].first && runs[r].second > 20 * perSlot) first = r;
      }
      ASSERT_GT(runs.size(), first + 3);
      int elements = 0;
      for (std::size_t r = first + 1; r + 2 < runs.size(); ++r) {
        const auto [on, length] = runs[r];
        const std::vector<int> slots = on ? std::vector<int>{2, 6} : std::vector<int>{3, 8, 18};
        const bool whole = std::any_of(slots.begin(), slots.end(),
                                       [&, length = length](int n) { return std::abs(length - n * perSlot) <= 1; });
        EXPECT_TRUE(whole) << (on ? "key down for " : "key up for ") << length << " states, run " << r;
        elements += on;
      }
      EXPECT_GT(elements, 60);
    }
  }
}

}  // namespace
}  // namespace tarnvik
