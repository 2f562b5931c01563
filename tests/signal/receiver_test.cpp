// The test receiver itself: what it prints must be what a receiver on the air would,
// or the tests that read the signal with it could miss a stray character.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "psk_demod.h"
#include "signal_fixtures.h"
#include "signal/shaping.h"
#include "signal/symbol_sources.h"

namespace tarnvik {
namespace {

using testkit::kOffSymbol;
using testkit::kOnSymbol;

// The phase steps a queue puts on the air, slot by slot, as SlotSymbols measures them.
std::vector<int> StepsOnAir(int mode, std::deque<int> entries, int slots) {
  SymbolRegisters r;
  auto pop = [&](int& e) {
    if (entries.empty()) return false;
    e = entries.front();
    entries.pop_front();
    return true;
  };
  std::vector<int> steps;
  int state = kStateOff;
  for (int slot = 0; slot < slots; ++slot) {
    const int symbol = mode == MODE_QPSK ? QpskSymbol(r, pop) : BpskSymbol(r, pop);
    const int next = TransitionFor(symbol, state).next;
    steps.push_back(next == kStateOff ? kOffSymbol : state == kStateOff ? kOnSymbol : (next - state + 4) % 4);
    state = next;
  }
  return steps;
}

std::deque<int> Framed(const std::string& text) {
  std::deque<int> entries(6, CODE_IDLE);
  entries.insert(entries.end(), text.begin(), text.end());
  entries.insert(entries.end(), 6, CODE_IDLE);
  return entries;
}

TEST(TestReceiver, ASteadyCarrierBetweenReversalsIsReadAsTheCodeItMakes) {
  struct Case {
    std::vector<int> steps;
    const char* printed;
  };
  const Case cases[] = {
      {{2, 2, 0, 0, 0, 2, 2}, "o"},
      {{kOffSymbol, kOnSymbol, 0, 0, 2, 2}, "e"},  // right after the carrier comes on
      {{kOnSymbol, 2, 0, 2, 2, 0, 2, 2}, "  "},
      {{kOnSymbol, 2, 2, 2, 2}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(testkit::DecodeBpsk(c.steps), c.printed);
}

TEST(TestReceiver, QpskReadsThroughAStepThatNoCodeMakes) {
  const std::string text = "hi there";
  const std::vector<int> clean = StepsOnAir(MODE_QPSK, Framed(text), 120);
  ASSERT_EQ(testkit::DecodeQpsk(clean), text);
  // Each step is the right one turned a quarter or a half: a receiver's decoder still
  // finds the bits, where one that gave up on the step would lose a character.
  for (std::size_t at = 10; at < 60; at += 7) {
    for (int turn : {1, 2, 3}) {
      std::vector<int> steps = clean;
      steps[at] = (steps[at] + turn) % 4;
      EXPECT_EQ(testkit::DecodeQpsk(steps), text) << "step " << at << " turned by " << turn;
    }
  }
}

// Key states of Morse slots, each run `perSlot` states a slot and `edge` longer when
// the key is down (a rising and a falling edge both past the threshold).
std::vector<bool> Keyed(const std::vector<std::pair<bool, int>>& slots, int perSlot, int edge) {
  std::vector<bool> keys;
  for (const auto& [on, n] : slots) keys.insert(keys.end(), n * perSlot + (on ? edge : -edge), on);
  return keys;
}

TEST(TestReceiver, MorseIsReadOnAnyGridOfSlots) {
  // "IE T": dots of two slots, a dash of six, three up between elements, eight between
  // characters, eighteen between words.
  const std::vector<std::pair<bool, int>> slots = {{false, 10}, {true, 2}, {false, 3}, {true, 2}, {false, 8},
                                                    {true, 2},   {false, 18}, {true, 6}, {false, 10}};
  struct Case {
    int perSlot, edge;
  };
  const Case cases[] = {{1, 0}, {2, 1}, {2, -1}, {4, 1}, {4, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(testkit::DecodeMorse(Keyed(slots, c.perSlot, c.edge), c.perSlot), "IE T")
        << c.perSlot << " per slot, edges " << c.edge;
  }
}

// Fed in pieces of any length, the receiver reads what it reads from the whole
// recording, up to the last boundary it has seen: a soak decodes hours that way.
TEST(TestReceiver, PiecesReadAsTheWholeRecording) {
  struct Case {
    int rate;
    double frequency;
    int slotSubSteps;
    int mode;
    std::size_t piece;
  };
  for (const Case c : {Case{8000, 1000.0, 256, MODE_BPSK, 1}, Case{11025, 1300.0, 256, MODE_BPSK, 4096},
                       Case{44100, 2500.0, 256, MODE_BPSK, 33333}, Case{22050, 900.0, 128, MODE_BPSK63, 777}}) {
    SCOPED_TRACE(c.rate);
    testkit::Channel ch(c.rate, c.frequency);
    ch.Push({c.mode, CODE_CARRIER_ON, CODE_IDLE, CODE_IDLE});
    ch.PushText("first words, ");
    ch.Push({CODE_CARRIER_OFF, CODE_IDLE, CODE_IDLE, CODE_CARRIER_ON, CODE_IDLE, CODE_IDLE});
    ch.PushText("and after a pause 0123 ~");
    ch.Push({CODE_IDLE, CODE_IDLE, CODE_CARRIER_OFF});
    const std::vector<double> y = ch.Render(14.0);
    const double level = testkit::kCarrierPeak * 1000.0;
    std::vector<std::int16_t> samples;
    std::vector<double> scaled;
    for (double v : y) {
      samples.push_back(static_cast<std::int16_t>(std::lround(v * 1000.0)));
      scaled.push_back(samples.back());
    }
    const std::string whole = testkit::ReceiveBpsk(scaled, c.rate, c.frequency, level, c.slotSubSteps);
    ASSERT_NE(whole.find("and after a pause 0123 ~"), std::string::npos) << whole;
    testkit::BpskStream stream(c.rate, c.frequency, level, c.slotSubSteps);
    std::string pieces;
    for (std::size_t at = 0; at < samples.size(); at += c.piece) {
      stream.Feed(samples.data() + at, std::min(c.piece, samples.size() - at));
      pieces += stream.Take();
    }
    EXPECT_EQ(stream.SamplesFed(), samples.size());
    EXPECT_EQ(pieces, whole);
  }
}

}  // namespace
}  // namespace tarnvik
