// Every modulator with its demodulator: each row of the mode table at every rate, sent
// by the real generator through its queue and read back by the product receivers,
// its RSID burst first. A new row of the table is covered by the row alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "receive/psk_receiver.h"
#include "receive/receiver.h"
#include "receive/rsid_detector.h"
#include "received_text.h"
#include "signal/morse.h"
#include "signal/shaping.h"
#include "signal/varicode.h"

namespace tarnvik {
namespace {

using receivetest::RenderAll;
using receivetest::TakeAll;
using receivetest::TextOf;

constexpr double kTone = 1500.0;
constexpr double kSideTone = 0.0007954031117397454;

// Slots a character takes: its code and the two 0 bits after it in PSK; in Morse five a
// dot (two down, three up), nine a dash, five the end of a character (a word gap is two
// ends). Characters end on the air that far apart.
int SlotsOf(const ModeRow& row, unsigned char c) {
  if (row.source != SymbolSource::kCw) return VaricodeLength(Varicode()[c]) + 2;
  int slots = 0;
  for (int shift = 14, code = MorseCode(c); shift >= 0; shift -= 2) {
    const int group = (code >> shift) & 3;
    if (group == 0) break;
    slots += group == 2 ? 9 : 5;
  }
  return slots;
}

// What a row's modulator can send: every byte in PSK; in Morse every character with
// Morse, in words.
std::string TextFor(const ModeRow& row) {
  std::string text;
  if (row.source != SymbolSource::kCw) {
    for (int c = 0; c < 256; ++c) text += static_cast<char>(c);
    return text;
  }
  int inWord = 0;
  for (int c = 33; c < 128; ++c) {
    if (MorseCode(c) == 0) continue;
    if (inWord == 8) {
      text += ' ';
      inWord = 0;
    }
    text += static_cast<char>(c);
    ++inWord;
  }
  return text;
}

double PeakOf(const std::vector<double>& x) {
  double peak = 0;
  for (double v : x) peak = std::max(peak, std::abs(v));
  return peak;
}

class RoundTrip : public testing::TestWithParam<std::tuple<std::size_t, int>> {};

TEST_P(RoundTrip, WhatTheModulatorSendsTheReceiverReads) {
  const ModeRow& row = Modes()[std::get<0>(GetParam())];
  const int rate = std::get<1>(GetParam());
  const std::string text = TextFor(row);
  const double slotSamples = static_cast<double>(row.slotSubSteps) * rate / kSubStepsPerSecond;

  testkit::Channel ch(rate, kTone);
  ch.generator.SetHomeMode(row.code);
  // A steady carrier would read as a 1 bit (a space), so the preamble is reversals only.
  ch.Push({CODE_RSID, row.code});
  const int idles = 4000 / row.slotSubSteps + 6;
  for (int i = 0; i < idles; ++i) ch.Push({CODE_IDLE});
  ch.PushText(text);
  for (int i = 0; i < 8; ++i) ch.Push({CODE_IDLE});
  int slots = 40 + idles;
  for (const unsigned char c : text) slots += SlotsOf(row, c);
  const double rsidSeconds = 2.5;
  const double budget = slots * slotSamples / rate + rsidSeconds + 0.064 + 1.0;
  const std::vector<double> signal = ch.Render(budget, kSideTone);
  EXPECT_EQ(ch.generator.Queued(), 0u) << "the text took longer than its slots";
  std::vector<double> tail = RenderAll(ch, 2.0, kSideTone);
  tail.insert(tail.begin(), signal.begin(), signal.end());
  const std::vector<double>& y = tail;

  EXPECT_LE(PeakOf(y), testkit::kCarrierPeak + 2 * kSideTone + 1e-12);
  EXPECT_GT(PeakOf(y), 0.99 * testkit::kCarrierPeak);

  // The burst, from the samples up to a second after it.
  RsidDetector detector;
  ASSERT_TRUE(detector.Configure(rate, kTone));
  const auto burstSamples = static_cast<std::size_t>((rsidSeconds + 1.0) * rate);
  detector.Feed(std::span<const double>(y).first(std::min(burstSamples, y.size())));
  std::array<RsidFound, 4> found;
  ASSERT_EQ(detector.Take(found), 1u);
  EXPECT_EQ(found[0].number, row.rsid);
  EXPECT_EQ(found[0].wrongTones, 0);
  EXPECT_NEAR(found[0].centre, kTone, 0.5);
  // The tones and the silence after them.
  const auto burstEnd = static_cast<std::uint64_t>(found[0].start +
                                                   (kRsidSymbols + kRsidSilentSymbols) * RsidSymbolSamples(rate));

  // The receiver as a monitor runs it: fed blocks, the input never finished.
  const auto receiver = MakeReceiver(row);
  ASSERT_TRUE(receiver->Configure(row, rate, kTone, testkit::kCarrierPeak));
  std::vector<ReceivedCharacter> read;
  for (std::size_t at = 0; at < y.size(); at += 8192) {
    receiver->Feed(std::span<const double>(y).subspan(at, std::min<std::size_t>(8192, y.size() - at)));
    for (const ReceivedCharacter& c : TakeAll(*receiver)) {
      // What the tones of the burst made of the carrier is no character of the text.
      if (c.sample > burstEnd) read.push_back(c);
    }
  }
  EXPECT_EQ(receiver->Lost(), 0u);
  // Morse: the key stays up after the last character, a word gap.
  const bool cw = row.source == SymbolSource::kCw;
  ASSERT_EQ(TextOf(read), cw ? text + " " : text);

  // Each character where it ended on the air: after the one before it by its own
  // slots. A word gap in Morse is read where it has lasted long enough for one.
  std::size_t last = 0;
  int slotsSince = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    slotsSince += SlotsOf(row, static_cast<unsigned char>(text[i]));
    if (cw && text[i] == ' ') continue;
    const double apart = static_cast<double>(read[i].sample - read[last].sample);
    EXPECT_NEAR(apart, slotsSince * slotSamples, 1.0) << "character " << i;
    last = i;
    slotsSince = 0;
  }
  EXPECT_LE(read.back().sample, y.size());
}

INSTANTIATE_TEST_SUITE_P(EveryRowAtEveryRate, RoundTrip,
                         testing::Combine(testing::Range<std::size_t>(0, Modes().size()),
                                          testing::ValuesIn(testkit::kRates)),
                         [](const auto& info) {
                           return std::string(Modes()[std::get<0>(info.param)].name) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

// The round trips read each PSK row on its own slot grid; on another one it is no text.
TEST(SymbolRate, EachPskRowIsReadOnlyOnItsOwnSlotGrid) {
  const std::string text = "CQ CQ de N0CALL pse k";
  const int rate = 11025;
  for (const ModeRow& row : Modes()) {
    if (row.source == SymbolSource::kCw) continue;
    testkit::Channel ch(rate, kTone);
    ch.Push({row.code, CODE_IDLE, CODE_IDLE, CODE_IDLE, CODE_IDLE});
    ch.PushText(text);
    ch.Push({CODE_IDLE, CODE_IDLE, CODE_IDLE, CODE_IDLE});
    const std::vector<double> signal = RenderAll(ch, 1.0);
    for (const int slot : kSlotLengths) {
      ModeRow other = row;
      other.slotSubSteps = slot;
      PskReceiver receiver;
      ASSERT_TRUE(receiver.Configure(other, rate, kTone, testkit::kCarrierPeak));
      receiver.Feed(std::span<const double>(signal));
      receiver.Finish();
      const std::string received = TextOf(TakeAll(receiver));
      EXPECT_EQ(received == text, slot == row.slotSubSteps) << row.name << " read in slots of " << slot << ": " << received;
    }
  }
}

}  // namespace
}  // namespace tarnvik
