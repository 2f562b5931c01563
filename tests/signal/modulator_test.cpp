#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "psk_demod.h"
#include "signal/station_id.h"
#include "signal_fixtures.h"

namespace tarnvik {
namespace {

using testkit::Channel;
using testkit::kCarrierPeak;
using testkit::RecordingEvents;

// The counter is an int because an 8-bit one could never reach 256. The string starts with a zero
// byte, so it must be handled by its length and not as a C string.
std::string AllBytes() {
  std::string s;
  for (int c = 0; c < 256; ++c) s += static_cast<char>(c);
  return s;
}

double PeakOf(const std::vector<double>& x) {
  double peak = 0;
  for (double v : x) peak = std::max(peak, std::abs(v));
  return peak;
}

// Every byte's round trip through every mode is in tests/receive, with the receivers.

// Mixed traffic in all three modes, on and off, with side tones.
void QueueTraffic(Channel& ch, std::mt19937& random) {
  // Draws from the caller's random source, so two channels get the same queue only if each is
  // filled from its own source with the same seed.
  auto text = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(random() & 0xFF);
    return s;
  };
  ch.Push({CODE_BPSK, CODE_CARRIER_ON, CODE_IDLE, CODE_IDLE});
  ch.PushText(text(280));
  ch.Push({CODE_CARRIER_OFF, CODE_NOP, CODE_QPSK, CODE_CARRIER_ON});
  ch.PushText(text(180));
  ch.Push({CODE_CARRIER_OFF, CODE_CW});
  ch.PushText("CQ DE N0CALL 599 K");
  ch.Push({CODE_BPSK, CODE_CARRIER_ON});
  ch.PushText(text(100));
}

class FastOscillator : public testing::TestWithParam<int> {};

TEST_P(FastOscillator, StaysWithinOneNanoOfTheDirectFormulaForMinutes) {
  const int rate = GetParam();
  Channel fast(rate, 2500.0), direct(rate, 2500.0);
  direct.generator.SetDirectSynthesis(true);
  // Two sources with one seed: with a shared one the second channel would be given different text
  // and the comparison would mean nothing.
  std::mt19937 r1(7), r2(7);
  QueueTraffic(fast, r1);
  QueueTraffic(direct, r2);
  const double seconds = 200.0;
  const auto a = fast.Render(seconds, 0.0007954031117397454);
  const auto b = direct.Render(seconds, 0.0007954031117397454);
  double worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  EXPECT_LT(worst, 1e-9);
  // Had the queue run dry, the rest of the comparison would cover idle signal only.
  EXPECT_GT(fast.generator.Queued(), 0u) << "traffic should outlast the comparison";
}

// Every mode in turn, on and off, and an identification on a BPSK125 channel: the slot
// length and the side tones change at boundaries, the fast path follows.
void QueueTrafficOfEverySlotLength(Channel& ch, std::mt19937& random) {
  // In this order the slot grows from 64 to 128 to 256 sub-steps, shrinks again through 128 to 64,
  // and then jumps straight to 256.
  for (int mode : {MODE_BPSK125, MODE_QPSK63, MODE_CW, MODE_BPSK63, MODE_QPSK125, MODE_BPSK, MODE_QPSK}) {
    ch.Push({mode, CODE_CARRIER_ON, CODE_IDLE, CODE_IDLE});
    for (int i = 0; i < (mode == MODE_CW ? 6 : 40); ++i) ch.generator.Push(static_cast<int>(random() & 0xFF));
    ch.Push({CODE_CARRIER_OFF, CODE_NOP});
  }
  ch.Push({MODE_BPSK125, CODE_IDLE, CODE_IDLE});
  for (int e : StationIdEntries("N0CALL", 0, MODE_BPSK125)) ch.generator.Push(e);
  for (int i = 0; i < 4000; ++i) ch.generator.Push(static_cast<int>(random() & 0xFF));
}

TEST_P(FastOscillator, StaysWithinOneNanoOfTheDirectFormulaThroughEverySlotLength) {
  const int rate = GetParam();
  Channel fast(rate, 2500.0), direct(rate, 2500.0);
  direct.generator.SetDirectSynthesis(true);
  std::mt19937 r1(11), r2(11);
  QueueTrafficOfEverySlotLength(fast, r1);
  QueueTrafficOfEverySlotLength(direct, r2);
  const double seconds = 110.0;  // with a second of reversals after each carrier-up
  const auto a = fast.Render(seconds, 0.0007954031117397454);
  const auto b = direct.Render(seconds, 0.0007954031117397454);
  double worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  EXPECT_LT(worst, 1e-9);
  EXPECT_GT(fast.generator.Queued(), 0u) << "traffic should outlast the comparison";
  EXPECT_LT(fast.generator.Queued(), 3980u) << "the comparison should reach the text after the identification";
}

// Serves both FastOscillator tests, each of which runs once per rate.
INSTANTIATE_TEST_SUITE_P(AllRates, FastOscillator, testing::ValuesIn(testkit::kRates));

TEST(SymbolClock, FirstBoundaryComesAfterExactly256SamplesAt8000) {
  Channel ch(8000, 1000.0);
  ch.Push({CODE_ID, CODE_ON});
  double sample;
  int samples = 0;
  auto runUntil = [&](int status) {
    while (ch.generator.Status() != status && samples < 2000) {
      ch.generator.Generate(&sample, 1, 0.0);
      ++samples;
    }
  };
  runUntil(STATUS_ID);
  EXPECT_EQ(samples, 256);
  runUntil(STATUS_ON);
  EXPECT_EQ(samples, 512);
}

TEST(SymbolClock, SlotsAverage32MillisecondsAtEveryRate) {
  for (int rate : testkit::kRates) {
    const auto starts = testkit::SlotStarts(rate, static_cast<std::size_t>(rate) * 10);
    ASSERT_GE(starts.size(), 312u);
    // A slot need not be a whole number of samples: at 11025 it is 352.8. Only the average over
    // 311 slots is therefore checked. Ten seconds hold 312.5 slots, enough for the 312 starts
    // used.
    EXPECT_NEAR(static_cast<double>(starts[311] - starts[0]) / 311, rate * 0.032, 1.0) << rate;
  }
}

TEST(Bpsk, IdleReversalsHaveACosineEnvelopeAndAlternateSign) {
  Channel ch(8000, 1000.0);  // a quarter period is two samples
  ch.Push({CODE_BPSK, CODE_CARRIER_ON, 'e'});
  // The 'e' waits behind a second of reversals, then idles follow it.
  const auto y = ch.Render(3.5);
  const auto starts = testkit::SlotStarts(8000, y.size());
  for (std::size_t n = 70; n < 100; ++n) {
    for (int k = 0; k < 254; ++k) {
      const std::size_t j = starts[n] + k;
      const double envelope = std::hypot(y[j], y[j + 2]);
      EXPECT_NEAR(envelope, kCarrierPeak * std::abs(std::cos(std::numbers::pi * (k + 1) / 256)),
                  0.02 * kCarrierPeak)
          << "slot " << n << " k " << k;
    }
  }
  const auto states = testkit::BoundaryStates(y, 8000, 1000.0);
  for (std::size_t n = 71; n < 100; ++n) {
    EXPECT_NEAR(std::abs(std::arg(states[n] * std::conj(states[n - 1]))), std::numbers::pi, 0.05) << n;
  }
}

TEST(Bpsk, LetterEIsZeroOneOneZeroZero) {
  Channel ch(8000, 1000.0);
  ch.Push({CODE_BPSK, CODE_CARRIER_ON, CODE_IDLE, 'e', CODE_CARRIER_OFF});
  const auto y = ch.Render(2.0);
  const auto symbols = testkit::SlotSymbols(
      testkit::BoundaryStates(y, 8000, 1000.0), kCarrierPeak);
  // Slots: silent (pops CODE_BPSK), the end-of-character reversal switching the carrier
  // on, carrier on (no phase change), idle and the 31 reversals 'e' waits behind (32,
  // a second of them, since the carrier came up), 'e' fetched, its bits 1 1, the end
  // 0, off.
  std::vector<int> expected = {4, 5, 0};
  expected.insert(expected.end(), 32, 2);
  expected.insert(expected.end(), {2, 0, 0, 2, 4, 4});
  ASSERT_GE(symbols.size(), expected.size());
  EXPECT_EQ(std::vector<int>(symbols.begin(), symbols.begin() + expected.size()), expected);
}

// A steady carrier (a schedule tick with nothing to send, the carrier before an
// identification) between typed words: each word keeps the 0 bits around it, so no
// receiver runs it into the carrier.
TEST(Modulator, CharactersNextToASteadyCarrierStayReadable) {
  for (int mode : {MODE_BPSK, MODE_QPSK}) {
    SCOPED_TRACE(mode);
    Channel ch(8000, 1000.0);
    ch.Push({mode, CODE_CARRIER_ON, CODE_IDLE, CODE_IDLE, CODE_IDLE, CODE_IDLE});
    ch.PushText("hi");
    ch.Push({CODE_CARRIER_ON, CODE_CARRIER_ON, CODE_CARRIER_ON, CODE_CARRIER_ON});
    ch.PushText("yo");
    ch.Push({CODE_IDLE, CODE_IDLE, CODE_IDLE, CODE_IDLE});
    const auto y = ch.Render(3.0);
    const std::string text = mode == MODE_QPSK ? testkit::ReceiveQpsk(y, 8000, 1000.0, kCarrierPeak)
                                               : testkit::ReceiveBpsk(y, 8000, 1000.0, kCarrierPeak);
    // Looks for the words only, since the steady carrier between them may be read as extra
    // characters.
    EXPECT_NE(text.find("hi"), std::string::npos) << text;
    EXPECT_NE(text.find("yo"), std::string::npos) << text;
  }
}

// The carrier held before an identification or a sign-off can follow the last
// character at once; the character's two 0 bits must still show before it.
TEST(Modulator, EveryCharacterRightBeforeASteadyCarrierIsReadInFull) {
  const std::string text = AllBytes();
  for (int mode : {MODE_BPSK, MODE_QPSK}) {
    SCOPED_TRACE(mode);
    Channel ch(8000, 1000.0);
    ch.Push({mode, CODE_IDLE, CODE_IDLE, CODE_IDLE, CODE_IDLE});
    for (unsigned char c : text) {
      ch.Push({CODE_IDLE, CODE_IDLE, CODE_IDLE, c});
      for (int i = 0; i < 16; ++i) ch.Push({CODE_CARRIER_ON});
      ch.Push({CODE_CARRIER_OFF});
    }
    // Each character also waits behind a second of reversals after the carrier-off.
    const auto y = ch.Render(40 + text.size() * 0.032 * 70);
    EXPECT_EQ(ch.generator.Queued(), 0u);
    const std::string received = mode == MODE_QPSK ? testkit::ReceiveQpsk(y, 8000, 1000.0, kCarrierPeak)
                                                   : testkit::ReceiveBpsk(y, 8000, 1000.0, kCarrierPeak);
    EXPECT_EQ(received, text);
  }
}

TEST(Modulator, CarrierOffIsSilentInBpskButQpskReturnsToIdle) {
  for (int mode : {MODE_BPSK, MODE_QPSK}) {
    Channel ch(8000, 1000.0);
    // Switched on with reversals: a carrier-on code holds 1 bits, after which QPSK
    // may come back a slot later, on the first step that is not a keep.
    ch.Push({mode, CODE_IDLE, CODE_IDLE, CODE_IDLE, CODE_CARRIER_OFF});
    const auto keys = testkit::KeyStates(ch.Render(2.0), 8000, 1000.0, kCarrierPeak);
    // Boundary 6 ends the carrier-off slot (the first boundary pops the mode code).
    ASSERT_GT(keys.size(), 20u);
    EXPECT_TRUE(keys[5]) << mode;
    EXPECT_FALSE(keys[6]) << mode;
    // One check for two behaviours: BPSK has to stay silent through slot 19, while QPSK has its
    // carrier back from slot 7.
    for (std::size_t n = 7; n < 20; ++n) EXPECT_EQ(keys[n], mode == MODE_QPSK) << mode << " slot " << n;
  }
}

// TX OFF by hand silences a channel at once, in the middle of a character as it may
// be; TX ON later must not send the rest of that character first.
TEST(Modulator, SwitchingOffMidCharacterDropsWhatIsLeftOfIt) {
  struct Case {
    int before, after;
  };
  const std::string first = "the quick brown fox jumps", second = "\r\nok";
  for (const Case c : {Case{MODE_BPSK, MODE_BPSK}, Case{MODE_QPSK, MODE_QPSK}, Case{MODE_CW, MODE_BPSK}}) {
    for (double cut : {1.52, 1.58, 1.63, 1.69, 1.74, 1.8, 1.85, 1.91}) {
      SCOPED_TRACE(testing::Message() << "mode " << c.before << " then " << c.after << ", cut at " << cut);
      Channel ch(8000, 1000.0);
      ch.Push({c.before, CODE_IDLE, CODE_IDLE, CODE_IDLE, CODE_IDLE, CODE_IDLE});
      ch.PushText(first);
      // The text waits behind a second of reversals: 28 slots more than the five idles.
      constexpr double kPreambleLeft = 28 * 0.032;
      auto y = ch.Render(cut + kPreambleLeft);
      // As the channel layer switches off now: silent, the queue cleared, then off.
      ch.generator.SetMode(MODE_SILENT);
      ch.generator.Clear();
      ch.Push({CODE_OFF, CODE_NOP});
      const auto off = ch.Render(1.0);
      ch.Push({c.after, CODE_IDLE, CODE_IDLE, CODE_IDLE});
      ch.PushText(second);
      ch.Push({CODE_IDLE, CODE_IDLE});
      const auto on = ch.Render(2.0 + kPreambleLeft);
      for (const auto* part : {&off, &on}) y.insert(y.end(), part->begin(), part->end());
      const std::string received = c.after == MODE_QPSK ? testkit::ReceiveQpsk(y, 8000, 1000.0, kCarrierPeak)
                                                        : testkit::ReceiveBpsk(y, 8000, 1000.0, kCarrierPeak);
      ASSERT_TRUE(received.ends_with(second)) << received;
      const std::string cutShort = received.substr(0, received.size() - second.size());
      EXPECT_TRUE(first.starts_with(cutShort)) << received;
      if (c.before != MODE_CW) {
        EXPECT_FALSE(cutShort.empty()) << "the cut should fall inside the text";
      }
    }
  }
}

TEST(Modulator, SideTonesOnlyInReversalSlots) {
  const double a = 0.01;
  Channel plain(8000, 1000.0), toned(8000, 1000.0);
  for (Channel* ch : {&plain, &toned}) {
    ch->Push({CODE_BPSK, CODE_CARRIER_ON, CODE_CARRIER_ON});
    ch->PushText("e tea");
  }
  const auto y0 = plain.Render(3.0, 0.0);
  const auto y1 = toned.Render(3.0, a);
  const auto starts = testkit::SlotStarts(8000, y0.size());
  const auto symbols = testkit::SlotSymbols(testkit::BoundaryStates(y0, 8000, 1000.0), kCarrierPeak);
  int reversals = 0, keeps = 0;
  for (std::size_t n = 1; n + 1 < starts.size(); ++n) {
    double diff = 0;
    for (std::size_t j = starts[n - 1]; j < starts[n]; ++j) diff = std::max(diff, std::abs(y1[j] - y0[j]));
    if (symbols[n - 1] == 2) {
      EXPECT_GT(diff, a) << "slot " << n;
      ++reversals;
    } else if (symbols[n - 1] == 0) {
      EXPECT_EQ(diff, 0.0) << "slot " << n << " symbol " << symbols[n - 1];
      ++keeps;
    }
  }
  EXPECT_GT(reversals, 10);
  EXPECT_GT(keeps, 5);
}

// Instantaneous frequency offset of a steady carrier, averaged over 0.1 s from t.
double OffsetAt(const std::vector<double>& y, int rate, double f, double t) {
  // Chunks of 10 ms are mixed down by the nominal frequency, and the phase step from one to the
  // next gives the offset. 5 Hz turns the phase by 2 * pi * 5 * 0.01 = 0.314 rad per chunk. Steps
  // beyond half a turn would be ambiguous, so offsets must stay below 50 Hz.
  const int chunk = rate / 100;
  const double omega = 2 * std::numbers::pi * f / rate;
  std::complex<double> previous, product = 0;
  const auto first = static_cast<std::size_t>(t * rate);
  for (int c = 0; c < 10; ++c) {
    std::complex<double> sum = 0;
    for (int j = 0; j < chunk; ++j) {
      const std::size_t i = first + c * chunk + j;
      // The phase uses the absolute sample index, which keeps the chunks comparable with each
      // other.
      sum += y[i] * std::polar(1.0, -omega * static_cast<double>(i));
    }
    if (c > 0) product += sum * std::conj(previous);
    previous = sum;
  }
  return std::arg(product) / (2 * std::numbers::pi * 0.01);
}

TEST(Drift, SweepsATriangleAroundTheChannelFrequency) {
  Channel ch(8000, 1000.0);
  ch.settings.driftRange = 5;
  ch.settings.driftRate = 1;
  ch.Push({CODE_BPSK, CODE_CARRIER_ON});
  const auto y = ch.Render(26.0);
  // With range 5 and rate 1 the offset moves 1 Hz per second and turns at +5 and -5: up until 5 s,
  // through zero at 10 s, lowest at 15 s, highest again at 25 s. The render of 26 s covers the
  // last reading.
  const std::pair<double, double> expected[] = {{2.5, 2.5}, {4.9, 4.9}, {10, 0}, {14.9, -4.9}, {24.9, 4.9}};
  for (const auto& [t, offset] : expected) EXPECT_NEAR(OffsetAt(y, 8000, 1000.0, t), offset, 0.15) << t;
}

TEST(Drift, ZeroRangeOrRateLeavesTheSignalUntouched) {
  Channel reference(8000, 1000.0);
  reference.Push({CODE_BPSK, CODE_CARRIER_ON});
  const auto y = reference.Render(3.0);
  for (auto [range, rate] : {std::pair{0, 1}, std::pair{5, 0}}) {
    Channel ch(8000, 1000.0);
    ch.settings.driftRange = range;
    ch.settings.driftRate = rate;
    ch.Push({CODE_BPSK, CODE_CARRIER_ON});
    // The vectors are compared sample by sample without tolerance, so a drift of zero may not even
    // change the rounding.
    EXPECT_EQ(ch.Render(3.0), y) << range << " " << rate;
  }
}

struct PopCase {
  const char* name;
  int entry;
  // What must hold after the entry has been popped; the events below are compared in order.
  int mode, status, lock;
  std::vector<RecordingEvents::Event> events;
};

TEST(Pop, EveryControlCodeHasItsEffect) {
  const int unchanged = 1;
  const std::vector<PopCase> cases = {
      {"bpsk", CODE_BPSK, MODE_BPSK, unchanged, unchanged, {}},
      {"qpsk", CODE_QPSK, MODE_QPSK, unchanged, unchanged, {}},
      {"cw", CODE_CW, MODE_CW, unchanged, unchanged, {}},
      {"bpsk63", CODE_BPSK63, MODE_BPSK63, unchanged, unchanged, {}},
      {"qpsk63", CODE_QPSK63, MODE_QPSK63, unchanged, unchanged, {}},
      {"bpsk125", CODE_BPSK125, MODE_BPSK125, unchanged, unchanged, {}},
      {"qpsk125", CODE_QPSK125, MODE_QPSK125, unchanged, unchanged, {}},
      {"next free code", -20, MODE_CW, unchanged, unchanged, {}},
      {"off", CODE_OFF, MODE_CW, STATUS_OFF, unchanged, {{'T', 4, 0}, {'S', 4, STATUS_OFF}}},
      {"on takes the operator mode", CODE_ON, MODE_QPSK, STATUS_ON, unchanged, {{'T', 4, 1}, {'S', 4, STATUS_ON}}},
      {"file", CODE_FILE, MODE_QPSK, STATUS_FILE, unchanged, {{'S', 4, STATUS_FILE}}},
      {"id", CODE_ID, MODE_CW, STATUS_ID, unchanged, {{'S', 4, STATUS_ID}}},
      {"nop keeps the mode", CODE_NOP, MODE_CW, unchanged, unchanged, {}},
      {"unlock", CODE_UNLOCK, MODE_CW, unchanged, LOCK_FREE, {}},
      {"idle", CODE_IDLE, MODE_CW, unchanged, unchanged, {}},
      {"carrier on", CODE_CARRIER_ON, MODE_CW, unchanged, unchanged, {}},
      {"unknown code", -6, MODE_CW, unchanged, unchanged, {}},
      {"far below", -1000, MODE_CW, unchanged, unchanged, {}},
      {"255 is a character", 255, MODE_CW, unchanged, unchanged, {{'C', 4, 255}}},
      {"0 is a character", 0, MODE_CW, unchanged, unchanged, {{'C', 4, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingEvents events;
    SignalChannel gen(&events);
    gen.SetHomeMode(MODE_QPSK);
    gen.SetChannel(4, 400);
    ASSERT_TRUE(gen.Init(8000, 1400.0, MODE_CW));
    gen.SetStatus(1);
    gen.SetLock(1);
    gen.Push(c.entry);
    int entry = 0;
    ASSERT_TRUE(gen.Pop(entry));
    EXPECT_EQ(entry, c.entry);
    EXPECT_EQ(gen.Mode(), c.mode);
    EXPECT_EQ(gen.Status(), c.status);
    EXPECT_EQ(gen.Lock(), c.lock);
    EXPECT_EQ(events.Take(), c.events);
    EXPECT_EQ(gen.Pop(entry) ? entry : 0, c.entry == CODE_OFF ? CODE_CARRIER_OFF : 0);
  }
}

TEST(Pop, SilentChannelDropsCharactersButStillEchoesThem) {
  RecordingEvents events;
  Channel ch(8000, 1000.0, &events);
  ch.PushText("hi");
  const auto y = ch.Render(0.5);
  // Exactly zero: dropped characters may not leave a trace in the samples, although the events
  // below show that both were taken from the queue.
  EXPECT_EQ(PeakOf(y), 0.0);
  const std::vector<RecordingEvents::Event> expected = {{'C', 0, 'h'}, {'C', 0, 'i'}};
  EXPECT_EQ(events.Take(), expected);
}

TEST(Update, EntriesQueuedBeforeTheFirstBlockAreDiscarded) {
  SignalChannel gen;
  ASSERT_TRUE(gen.Init(8000, 1000.0, MODE_SILENT));
  gen.Push('x');
  gen.Push(CODE_ON);
  gen.Update(8000, 1000.0, 0, 0, 1);
  EXPECT_EQ(gen.Queued(), 0u);
  gen.Push('y');
  gen.Update(8000, 1000.0, 0, 0, 1);  // same epoch: kept
  int entry = 0;
  ASSERT_TRUE(gen.Pop(entry));
  EXPECT_EQ(entry, 'y');
}

TEST(Init, ChannelStartsSilentAndOff) {
  Channel ch(44100, 1000.0);
  EXPECT_EQ(ch.generator.Mode(), MODE_SILENT);
  // A side tone level is passed on purpose: a silent channel must not let the tones through
  // either.
  EXPECT_EQ(PeakOf(ch.Render(0.5, 0.01)), 0.0);
}

TEST(Generate, WritesExactlyCountSamples) {
  Channel ch(8000, 1000.0);
  ch.Push({CODE_BPSK, CODE_CARRIER_ON});
  // 123.0 marks untouched places. The last requested sample must have replaced it, and the 808
  // values behind the block must still hold it.
  std::vector<double> out(9000, 123.0);
  ch.generator.Generate(out.data(), 8192, 0.0);
  EXPECT_NE(out[8191], 123.0);
  for (std::size_t i = 8192; i < out.size(); ++i) ASSERT_EQ(out[i], 123.0) << i;
}

}  // namespace
}  // namespace tarnvik
