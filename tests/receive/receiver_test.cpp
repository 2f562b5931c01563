// The receivers themselves: what they print must be what a receiver on the air would,
// or the tests that read the signal with them could miss a stray character.
#include "receive/receiver.h"

#include <gtest/gtest.h>

#include "psk_demod.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "receive/cw_receiver.h"
#include "receive/morse_reader.h"
#include "receive/phase_steps.h"
#include "receive/psk_decoder.h"
#include "receive/psk_receiver.h"
#include "received_text.h"
#include "signal/shaping.h"
#include "signal/station_id.h"
#include "signal/symbol_sources.h"

namespace tarnvik {
namespace {

using receivetest::RenderAll;
using receivetest::Row;
using receivetest::TakeAll;
using receivetest::TextOf;

// The phase steps a queue puts on the air, slot by slot, as PhaseStep reads them.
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
    steps.push_back(next == kStateOff ? kCarrierOffStep : state == kStateOff ? kCarrierOnStep : (next - state + 4) % 4);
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

// Steps to text, each step's position its index.
std::string Decoded(bool qpsk, const std::vector<int>& steps) {
  PskDecoder decoder;
  decoder.Configure(qpsk);
  ReceivedCharacters received;
  received.Allocate(steps.size() + 1);
  for (std::size_t i = 0; i < steps.size(); ++i) decoder.Step(steps[i], i, received);
  decoder.Finish(received);
  return TextOf(TakeAll(received));
}

TEST(PskDecoder, ASteadyCarrierBetweenReversalsIsReadAsTheCodeItMakes) {
  struct Case {
    std::vector<int> steps;
    const char* printed;
  };
  const Case cases[] = {
      {{2, 2, 0, 0, 0, 2, 2}, "o"},
      {{kCarrierOffStep, kCarrierOnStep, 0, 0, 2, 2}, "e"},  // right after the carrier comes on
      {{kCarrierOnStep, 2, 0, 2, 2, 0, 2, 2}, "  "},
      {{kCarrierOnStep, 2, 2, 2, 2}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Decoded(false, c.steps), c.printed);
}

TEST(PskDecoder, QpskReadsThroughAStepThatNoCodeMakes) {
  const std::string text = "hi there";
  const std::vector<int> clean = StepsOnAir(MODE_QPSK, Framed(text), 120);
  ASSERT_EQ(Decoded(true, clean), text);
  // Each step is the right one turned a quarter or a half: a receiver's decoder still
  // finds the bits, where one that gave up on the step would lose a character.
  for (std::size_t at = 10; at < 60; at += 7) {
    for (int turn : {1, 2, 3}) {
      std::vector<int> steps = clean;
      steps[at] = (steps[at] + turn) % 4;
      EXPECT_EQ(Decoded(true, steps), text) << "step " << at << " turned by " << turn;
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

std::string Morse(const std::vector<bool>& keys, int perSlot) {
  MorseReader reader;
  reader.Configure(perSlot);
  ReceivedCharacters received;
  received.Allocate(keys.size() + 1);
  for (std::size_t i = 0; i < keys.size(); ++i) reader.Key(keys[i], i, received);
  reader.Finish(received);
  return TextOf(TakeAll(received));
}

TEST(MorseReader, MorseIsReadOnAnyGridOfSlots) {
  // "IE T": dots of two slots, a dash of six, three up between elements, eight between
  // characters, eighteen between words.
  const std::vector<std::pair<bool, int>> slots = {{false, 10}, {true, 2}, {false, 3}, {true, 2}, {false, 8},
                                                    {true, 2},   {false, 18}, {true, 6}, {false, 10}};
  struct Case {
    int perSlot, edge;
  };
  const Case cases[] = {{1, 0}, {2, 1}, {2, -1}, {4, 1}, {4, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(Morse(Keyed(slots, c.perSlot, c.edge), c.perSlot), "IE T") << c.perSlot << " per slot, edges " << c.edge;
  }
}

// Fed in pieces of any length and of any of the three sample types, a receiver reads
// what it reads from the whole recording, to the sample of every character: a monitor
// reads hours that way.
TEST(Receiver, PiecesReadAsTheWholeRecording) {
  struct Case {
    int rate;
    double frequency;
    int mode;
    std::size_t piece;
  };
  for (const Case c : {Case{8000, 1000.0, MODE_BPSK, 1}, Case{11025, 1300.0, MODE_BPSK, 4096},
                       Case{44100, 2500.0, MODE_BPSK, 33333}, Case{22050, 900.0, MODE_BPSK63, 777},
                       Case{11025, 1000.0, MODE_QPSK63, 100}, Case{44100, 1700.0, MODE_QPSK125, 5000},
                       Case{8000, 800.0, MODE_CW, 3}, Case{22050, 1200.0, MODE_CW, 1000}}) {
    const ModeRow& row = Row(c.mode);
    SCOPED_TRACE(testing::Message() << row.name << " at " << c.rate << " in pieces of " << c.piece);
    testkit::Channel ch(c.rate, c.frequency);
    ch.Push({c.mode, CODE_CARRIER_ON, CODE_IDLE, CODE_IDLE});
    ch.PushText("first words, ");
    ch.Push({CODE_CARRIER_OFF, CODE_IDLE, CODE_IDLE, CODE_CARRIER_ON, CODE_IDLE, CODE_IDLE});
    ch.PushText("and after a pause 0123 ~");
    ch.Push({CODE_IDLE, CODE_IDLE, CODE_CARRIER_OFF});
    const std::vector<double> y = RenderAll(ch, 3.0);
    const double level = testkit::kCarrierPeak * 1000.0;
    std::vector<std::int16_t> samples;
    std::vector<float> floats;
    std::vector<double> scaled;
    for (double v : y) {
      samples.push_back(static_cast<std::int16_t>(std::lround(v * 1000.0)));
      floats.push_back(samples.back());
      scaled.push_back(samples.back());
    }
    const auto whole = MakeReceiver(row);
    ASSERT_TRUE(whole->Configure(row, c.rate, c.frequency, level));
    whole->Feed(std::span<const double>(scaled));
    whole->Finish();
    const std::vector<ReceivedCharacter> read = TakeAll(*whole);
    const std::string expected = row.source == SymbolSource::kCw ? "AND AFTER A PAUSE 0123" : "and after a pause 0123 ~";
    ASSERT_NE(TextOf(read).find(expected), std::string::npos) << TextOf(read);

    const auto fromWords = MakeReceiver(row);
    const auto fromFloats = MakeReceiver(row);
    ASSERT_TRUE(fromWords->Configure(row, c.rate, c.frequency, level));
    ASSERT_TRUE(fromFloats->Configure(row, c.rate, c.frequency, level));
    std::vector<ReceivedCharacter> words, floated;
    for (std::size_t at = 0; at < samples.size(); at += c.piece) {
      const std::size_t n = std::min(c.piece, samples.size() - at);
      fromWords->Feed(std::span<const std::int16_t>(samples).subspan(at, n));
      fromFloats->Feed(std::span<const float>(floats).subspan(at, n));
      for (const ReceivedCharacter& r : TakeAll(*fromWords)) words.push_back(r);
      for (const ReceivedCharacter& r : TakeAll(*fromFloats)) floated.push_back(r);
    }
    EXPECT_EQ(fromWords->SamplesFed(), samples.size());
    EXPECT_EQ(TextOf(words), TextOf(read));
    EXPECT_EQ(words, read);
    EXPECT_EQ(floated, read);
  }
}

// A character is placed at the boundary of the slot that ended it: in BPSK the second
// 0 bit after it, in Morse the key-up after its last element. Boundary n is the first
// sample of slot n + 1 from the generator's first sample.
TEST(Receiver, ACharacterIsPlacedAtTheBoundaryThatEndedIt) {
  struct Case {
    int mode;
    std::vector<int> entries;
    const char* text;
    std::size_t boundary;  // of the first character
  };
  const Case cases[] = {
      // Slots: silent, the carrier coming on, two idle and thirty more reversals for the
      // second of them a character waits behind after carrier-up, 'e' fetched, its bits
      // 1 1, its 0, idle.
      {MODE_BPSK, {CODE_BPSK, CODE_IDLE, CODE_IDLE, 'e', CODE_IDLE, CODE_IDLE, CODE_CARRIER_OFF}, "e", 39},
      // Slots: silent, CODE_CW, 'I' fetched and keyed: two down, three up, two down, up;
      // the key stays up, a word gap.
      {MODE_CW, {CODE_CW, 'I'}, "I ", 9},
  };
  for (const int rate : testkit::kRates) {
    for (const Case& c : cases) {
      const ModeRow& row = Row(c.mode);
      SCOPED_TRACE(testing::Message() << row.name << " at " << rate);
      testkit::Channel ch(rate, 1000.0);
      for (const int e : c.entries) ch.Push({e});
      const std::vector<double> y = ch.Render(2.0);
      const auto receiver = MakeReceiver(row);
      ASSERT_TRUE(receiver->Configure(row, rate, 1000.0, testkit::kCarrierPeak));
      receiver->Feed(std::span<const double>(y));
      const std::vector<ReceivedCharacter> read = TakeAll(*receiver);
      ASSERT_EQ(TextOf(read), c.text);
      EXPECT_EQ(read[0].sample, testkit::SlotStarts(rate, y.size())[c.boundary]);
    }
  }
}

// A reader that falls behind loses the oldest characters, never the newest, and is
// told how many; the receiver's memory stays what it was at set-up.
TEST(Receiver, UnreadCharactersMakeRoomForNewOnesAndAreCounted) {
  const int rate = 8000;
  const ModeRow& row = Row(MODE_BPSK125);
  testkit::Channel ch(rate, 1000.0);
  ch.Push({row.code, CODE_IDLE, CODE_IDLE});
  std::string text;
  for (int i = 0; i < 1500; ++i) text += static_cast<char>('a' + i % 26);
  ch.PushText(text);
  ch.Push({CODE_IDLE, CODE_IDLE, CODE_CARRIER_OFF});
  const std::vector<double> y = RenderAll(ch, 1.0);
  PskReceiver receiver;
  ASSERT_TRUE(receiver.Configure(row, rate, 1000.0, testkit::kCarrierPeak));
  receiver.Feed(std::span<const double>(y));
  EXPECT_EQ(receiver.Pending(), ReceivedCharacters::kDefaultCapacity);
  EXPECT_EQ(receiver.Lost(), text.size() - ReceivedCharacters::kDefaultCapacity);
  EXPECT_EQ(TextOf(TakeAll(receiver)), text.substr(text.size() - ReceivedCharacters::kDefaultCapacity));
  EXPECT_EQ(receiver.Pending(), 0u);
}

TEST(Receiver, ResetReadsAgainFromTheFirstSample) {
  const int rate = 11025;
  for (const int mode : {MODE_QPSK, MODE_CW}) {
    const ModeRow& row = Row(mode);
    SCOPED_TRACE(row.name);
    testkit::Channel ch(rate, 1200.0);
    ch.Push({mode, CODE_IDLE, CODE_IDLE, CODE_IDLE});
    ch.PushText("CQ CQ DE N0CALL");
    ch.Push({CODE_IDLE, CODE_IDLE, CODE_CARRIER_OFF});
    const std::vector<double> y = RenderAll(ch, 2.0);
    const auto receiver = MakeReceiver(row);
    ASSERT_TRUE(receiver->Configure(row, rate, 1200.0, testkit::kCarrierPeak));
    receiver->Feed(std::span<const double>(y).first(y.size() / 2));
    receiver->Reset();
    EXPECT_EQ(receiver->Pending(), 0u);
    EXPECT_EQ(receiver->SamplesFed(), 0u);
    receiver->Feed(std::span<const double>(y));
    receiver->Finish();
    const std::string text = TextOf(TakeAll(*receiver));
    EXPECT_NE(text.find("CQ CQ DE N0CALL"), std::string::npos) << text;
    EXPECT_EQ(text.find("CQ CQ DE N0CALL"), text.rfind("CQ CQ DE N0CALL")) << text;
  }
}

// Each row's family has its receiver, which refuses what it cannot read.
TEST(Receiver, EveryRowHasAReceiverOfItsFamilyWhichRefusesWhatItCannotRead) {
  for (const ModeRow& row : Modes()) {
    SCOPED_TRACE(row.name);
    const auto receiver = MakeReceiver(row);
    ASSERT_NE(receiver, nullptr);
    const bool cw = row.source == SymbolSource::kCw;
    EXPECT_EQ(dynamic_cast<CwReceiver*>(receiver.get()) != nullptr, cw);
    EXPECT_EQ(dynamic_cast<PskReceiver*>(receiver.get()) != nullptr, !cw);
    EXPECT_TRUE(receiver->Configure(row, 8000, 1000.0, 0.5));
    EXPECT_FALSE(receiver->Configure(row, 0, 1000.0, 0.5));
    EXPECT_FALSE(receiver->Configure(row, 8000, 4000.0, 0.5));
    EXPECT_FALSE(receiver->Configure(row, 8000, 0.0, 0.5));
    EXPECT_FALSE(receiver->Configure(row, 8000, 1000.0, 0.0));
    ModeRow odd = row;
    odd.slotSubSteps = 100;  // no slot a Morse slot divides into
    EXPECT_EQ(receiver->Configure(odd, 8000, 1000.0, 0.5), !cw);
  }
  PskReceiver psk;
  EXPECT_FALSE(psk.Configure(Row(MODE_CW), 8000, 1000.0, 0.5));
}

// On a PSK row the CW receiver reads the identification such a channel keys in Morse
// slots on its own grid; the PSK receiver reads the text around it.
TEST(CwReceiver, OnAPskRowReadsTheIdentificationOfSuchAChannel) {
  const int rate = 8000;
  for (const ModeRow& row : Modes()) {
    if (row.source == SymbolSource::kCw) continue;
    SCOPED_TRACE(row.name);
    testkit::Channel ch(rate, 1500.0);
    ch.Push({row.code, CODE_IDLE, CODE_IDLE, CODE_IDLE, CODE_IDLE, CODE_IDLE, CODE_IDLE, CODE_IDLE, CODE_IDLE});
    ch.PushText("before ");
    for (int e : StationIdEntries("N0CALL", 2, row.code)) ch.generator.Push(e);
    ch.PushText("after");
    ch.Push({CODE_IDLE, CODE_IDLE, CODE_IDLE, CODE_IDLE, CODE_IDLE, CODE_IDLE, CODE_IDLE, CODE_IDLE});
    const std::vector<double> y = RenderAll(ch, 2.0);
    CwReceiver cw;
    PskReceiver psk;
    ASSERT_TRUE(cw.Configure(row, rate, 1500.0, testkit::kCarrierPeak));
    ASSERT_TRUE(psk.Configure(row, rate, 1500.0, testkit::kCarrierPeak));
    cw.Feed(std::span<const double>(y));
    psk.Feed(std::span<const double>(y));
    const std::string morse = TextOf(TakeAll(cw));
    EXPECT_NE(morse.find("DE N0CALL N0CALL " + std::string(row.idWord) + "/CH3"), std::string::npos) << morse;
    EXPECT_EQ(TextOf(TakeAll(psk)), "before \n\nafter");
  }
}

}  // namespace
}  // namespace tarnvik
