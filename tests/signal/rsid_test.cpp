#include "signal/rsid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "psk_demod.h"
#include "rsid_detector.h"
#include "signal/codes.h"
#include "signal/modes.h"
#include "signal/table_oscillator.h"
#include "signal_fixtures.h"

namespace tarnvik {
namespace {

// The tone sequences that receivers on the air know each mode by.
const std::map<std::string, std::pair<int, RsidWord>> kOnTheAir = {
    {"BPSK31", {1, {0, 0, 8, 10, 9, 10, 1, 8, 2, 11, 9, 2, 3, 11, 1}}},
    {"QPSK31", {110, {0, 2, 3, 12, 13, 14, 12, 1, 13, 2, 15, 15, 3, 0, 14}}},
    {"BPSK63", {2, {0, 0, 9, 13, 11, 13, 2, 9, 4, 15, 11, 4, 6, 15, 2}}},
    {"QPSK63", {3, {0, 0, 1, 7, 2, 7, 3, 1, 6, 4, 2, 6, 5, 4, 3}}},
    {"BPSK125", {4, {0, 0, 11, 3, 15, 3, 4, 11, 8, 7, 15, 8, 12, 7, 4}}},
    {"QPSK125", {5, {0, 0, 3, 9, 6, 9, 5, 3, 10, 12, 6, 10, 15, 12, 5}}},
    {"CW", {26, {0, 8, 12, 2, 6, 10, 2, 4, 6, 8, 14, 14, 12, 0, 10}}},
};

TEST(RsidCode, EveryModeSendsTheToneSequenceReceiversKnowItBy) {
  ASSERT_EQ(Modes().size(), kOnTheAir.size());
  for (const ModeRow& m : Modes()) {
    SCOPED_TRACE(m.name);
    const auto it = kOnTheAir.find(m.name);
    ASSERT_NE(it, kOnTheAir.end());
    EXPECT_EQ(m.rsid, it->second.first);
    EXPECT_EQ(RsidCodeWord(m.rsid), it->second.second);
  }
}

TEST(RsidCode, SymbolsLastTheSameTimeAtEveryRate) {
  const std::map<int, int> samples = {{8000, 743}, {11025, 1024}, {22050, 2048}, {44100, 4096}};
  for (const auto& [rate, n] : samples) EXPECT_EQ(RsidSymbolSamples(rate), n) << rate;
}

// A generator asked for its mode's RSID: the burst found where it should be, its
// silences, and the text behind it.
struct BurstCase {
  int mode;
  int rate;
  bool onTheAir;  // the carrier idles before the request
};

class Burst : public testing::TestWithParam<BurstCase> {};

double PeakOf(const std::vector<double>& s, std::int64_t from, std::int64_t to) {
  double peak = 0.0;
  for (std::int64_t i = std::max<std::int64_t>(0, from); i < std::min<std::int64_t>(to, static_cast<std::int64_t>(s.size())); ++i)
    peak = std::max(peak, std::abs(s[static_cast<std::size_t>(i)]));
  return peak;
}

TEST_P(Burst, IsFoundWithItsModeAndCentreBetweenItsSilencesAndTheTextDecodesAfterIt) {
  const BurstCase c = GetParam();
  const ModeRow* mode = FindMode(c.mode);
  ASSERT_NE(mode, nullptr);
  SCOPED_TRACE(testing::Message() << mode->name << " at " << c.rate << (c.onTheAir ? ", on the air" : ", off"));
  const double hz = 1234.5;
  testkit::Channel ch(c.rate, hz);
  ch.generator.SetHomeMode(c.mode);
  if (c.onTheAir) {
    ch.Push({c.mode});
    for (int i = 0; i < 20; ++i) ch.Push({CODE_IDLE});
  }
  ch.Push({CODE_RSID, c.mode});
  for (int i = 0; i < 4000 / mode->slotSubSteps; ++i) ch.Push({CODE_IDLE});
  const std::string text = "CQ DE N0CALL";
  ch.PushText(text);
  for (int i = 0; i < 20; ++i) ch.Push({CODE_IDLE});
  const std::vector<double> signal = ch.Render(mode->source == SymbolSource::kCw ? 12.0 : 8.0);

  const std::vector<testkit::RsidFound> found = testkit::FindRsid(signal, c.rate, hz);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].number, mode->rsid);
  EXPECT_EQ(found[0].wrongTones, 0);
  EXPECT_NEAR(found[0].centre, hz, 0.5);

  const std::int64_t n = RsidSymbolSamples(c.rate);
  const std::int64_t start = found[0].start;
  const std::int64_t end = start + kRsidSymbols * n;
  // The tones at the carrier's full amplitude, silent for five symbols after them (and
  // before them when the carrier was up), phase continuous: no step larger than the
  // highest tone moves in a sample. The fades at the ends stay out of the silences, to
  // the few samples the detector may place the start off by.
  const std::int64_t fade = c.rate / 200;
  EXPECT_NEAR(PeakOf(signal, start, end), 1.0 / 3.0, 1e-6);
  EXPECT_EQ(PeakOf(signal, end + fade, end + 5 * n), 0.0);
  if (c.onTheAir) {
    EXPECT_GT(PeakOf(signal, 0, start - 5 * n), 0.3);
    EXPECT_EQ(PeakOf(signal, start - 5 * n, start - fade), 0.0);
  } else {
    EXPECT_EQ(PeakOf(signal, 0, start - fade), 0.0);
    EXPECT_LT(start, 3 * 256 * (c.rate / 8000 + 1));  // no turn to wait for: at once
  }
  const double step = 2.0 * 3.14159265358979 * (hz + RsidToneOffset(15)) / c.rate / 3.0;
  for (std::int64_t i = start - fade; i + 1 < end + fade; ++i) {
    ASSERT_LE(std::abs(signal[static_cast<std::size_t>(i + 1)] - signal[static_cast<std::size_t>(i)]), step * 1.0001)
        << "at " << i;
  }

  const double level = testkit::kCarrierPeak;
  if (mode->source == SymbolSource::kCw) {
    const std::string morse = testkit::DecodeMorse(testkit::KeyStates(signal, c.rate, hz, level));
    EXPECT_NE(morse.find(text), std::string::npos) << morse;
    return;
  }
  const std::string decoded = mode->source == SymbolSource::kQpsk
                                  ? testkit::ReceiveQpsk(signal, c.rate, hz, level, mode->slotSubSteps)
                                  : testkit::ReceiveBpsk(signal, c.rate, hz, level, mode->slotSubSteps);
  EXPECT_TRUE(decoded.ends_with(text)) << decoded;
}

std::vector<BurstCase> BurstCases() {
  std::vector<BurstCase> cases;
  for (const ModeRow& m : Modes()) {
    cases.push_back({m.code, 8000, false});
    // Morse keeps no carrier up between its characters.
    if (m.source != SymbolSource::kCw) cases.push_back({m.code, 8000, true});
  }
  for (const int rate : {11025, 22050, 44100}) {
    cases.push_back({MODE_BPSK, rate, true});
    cases.push_back({MODE_QPSK125, rate, false});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Modes, Burst, testing::ValuesIn(BurstCases()), [](const auto& info) {
  return std::string(FindMode(info.param.mode)->name) + "_" + std::to_string(info.param.rate) +
         (info.param.onTheAir ? "_OnTheAir" : "_Off");
});

// Sixteen channels that share one book of turns and ask at once: the bursts one after
// another, 1.5 s apart from start to start and no further, so the last goes out 22.5 s
// after the first.
TEST(RsidTurns, SixteenBurstsAskedForTogetherGoOutOneAfterAnother) {
  const int rate = 8000;
  RsidTurns turns;
  turns.Reset(rate);
  std::vector<double> hz;
  std::vector<std::unique_ptr<testkit::Channel>> channels;
  for (int j = 0; j < 16; ++j) {
    hz.push_back(300.0 + 200.0 * j);
    channels.push_back(std::make_unique<testkit::Channel>(rate, hz.back()));
    channels.back()->generator.ShareRsidTurns(&turns);
    channels.back()->Push({MODE_BPSK, CODE_IDLE, CODE_RSID, MODE_BPSK, CODE_IDLE, CODE_IDLE});
    channels.back()->PushText("QST");
  }
  std::vector<double> mix(static_cast<std::size_t>(27 * rate)), block(8192);
  for (std::size_t i = 0; i < mix.size(); i += 8192) {
    const int count = static_cast<int>(std::min<std::size_t>(8192, mix.size() - i));
    for (std::size_t j = 0; j < channels.size(); ++j) {
      channels[j]->generator.Update(rate, hz[j], 0, 0, 1);
      channels[j]->generator.Generate(block.data(), count, 0.0);
      for (int s = 0; s < count; ++s) mix[i + s] += block[s];
    }
  }
  std::vector<std::int64_t> starts;
  for (const double f : hz) {
    const auto found = testkit::FindRsid(mix, rate, f);
    ASSERT_EQ(found.size(), 1u) << f;
    EXPECT_EQ(found[0].number, 1);
    EXPECT_NEAR(found[0].centre, f, 0.5);
    starts.push_back(found[0].start);
  }
  std::sort(starts.begin(), starts.end());
  // To the detector's precision, a few milliseconds among the other channels.
  const std::int64_t precision = RsidSymbolSamples(rate) / 16;
  const auto gap = static_cast<std::int64_t>(std::ceil(1.5 * rate));
  for (std::size_t i = 1; i < starts.size(); ++i) {
    EXPECT_GE(starts[i] - starts[i - 1], gap - precision) << i;
    EXPECT_LE(starts[i] - starts[i - 1], gap + precision) << i;
  }
  EXPECT_LE(starts.back() - starts.front(), 15 * gap + precision);
}

// The burst is the same on both paths, and the slot clock runs on under it: the fast
// path stays with the direct formula, and a channel after its burst is back in step
// with the others on the shared schedule.
TEST(RsidBurst, BothPathsAgreeAndTheChannelComesBackInStep) {
  for (const int rate : {11025, 44100}) {
    SCOPED_TRACE(rate);
    SubStepSchedule schedule;
    ASSERT_TRUE(schedule.Allocate(rate));
    RsidTurns turns, directTurns;  // each set of channels a station of its own
    turns.Reset(rate);
    directTurns.Reset(rate);
    std::vector<std::unique_ptr<testkit::Channel>> fast, direct;
    for (int j = 0; j < 3; ++j) {
      const double f = 1000.0 + 300 * j;
      fast.push_back(std::make_unique<testkit::Channel>(rate, f));
      direct.push_back(std::make_unique<testkit::Channel>(rate, f));
      fast.back()->generator.ShareClock(&schedule);
      fast.back()->generator.ShareRsidTurns(&turns);
      direct.back()->generator.SetDirectSynthesis(true);
      direct.back()->generator.ShareRsidTurns(&directTurns);
      for (auto* ch : {fast.back().get(), direct.back().get()}) {
        ch->generator.SetHomeMode(MODE_QPSK63);
        ch->Push({MODE_QPSK63, CODE_CARRIER_ON});
        if (j > 0) ch->Push({CODE_RSID});
        ch->PushText("CQ CQ DE N0CALL");
      }
    }
    std::vector<double> a(8192), b(8192);
    double worst = 0;
    long lateRuns = 0;
    const int blocks = 6 * rate / 8192;
    for (int block = 0; block < blocks; ++block) {
      for (int j = 0; j < 3; ++j) {
        const double f = 1000.0 + 300 * j;
        const long before = schedule.Computed();
        fast[j]->generator.Update(rate, f, 0, 0, 1);
        fast[j]->generator.Generate(a.data(), 8192, 0.0008);
        if (j > 0 && block > blocks - 3) lateRuns += schedule.Computed() - before;
        direct[j]->generator.Update(rate, f, 0, 0, 1);
        direct[j]->generator.Generate(b.data(), 8192, 0.0008);
        for (int i = 0; i < 8192; ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
      }
    }
    EXPECT_LT(worst, 1e-9);
    EXPECT_EQ(lateRuns, 0);
  }
}

// Switched off or cleared while it waits for its turn, a channel drops the request.
TEST(RsidBurst, AChannelClearedWhileItWaitsDropsItsBurst) {
  const int rate = 8000;
  RsidTurns turns;
  turns.Reset(rate);
  turns.Book(10 * rate);  // another channel's burst far ahead
  testkit::Channel ch(rate, 1000.0);
  ch.generator.ShareRsidTurns(&turns);
  ch.Push({MODE_BPSK, CODE_IDLE, CODE_RSID, MODE_BPSK});
  std::vector<double> first = ch.Render(2.0);
  ch.generator.Clear();
  ch.Push({CODE_IDLE});
  ch.PushText("QRT");
  std::vector<double> signal = ch.Render(14.0);
  first.insert(first.end(), signal.begin(), signal.end());
  EXPECT_TRUE(testkit::FindRsid(first, rate, 1000.0).empty());
  EXPECT_NE(testkit::ReceiveBpsk(first, rate, 1000.0, testkit::kCarrierPeak).find("QRT"), std::string::npos);
}

// A wait for the turn of five seconds or more is told, with the channel and how long.
TEST(RsidBurst, ALongWaitIsTold) {
  struct Waits : testkit::RecordingEvents {
    void RsidWaited(int channel, int seconds) noexcept override { waits.emplace_back(channel, seconds); }
    std::vector<std::pair<int, int>> waits;
  };
  const int rate = 8000;
  for (const int ahead : {3, 8}) {
    SCOPED_TRACE(ahead);
    RsidTurns turns;
    turns.Reset(rate);
    turns.Book(static_cast<std::int64_t>(ahead) * rate);
    Waits events;
    testkit::Channel ch(rate, 1000.0, &events);
    ch.generator.SetChannel(6, 0);
    ch.generator.ShareRsidTurns(&turns);
    ch.Push({CODE_RSID, MODE_BPSK});
    ch.Render(ahead + 3.0);
    if (ahead < 5) {
      EXPECT_TRUE(events.waits.empty());
    } else {
      ASSERT_EQ(events.waits.size(), 1u);
      EXPECT_EQ(events.waits[0], std::make_pair(6, ahead + 1));  // 1.5 s after the other
    }
  }
}

// Each burst that goes out is told once, as its first tone starts, with its channel; one
// dropped while it waits for its turn is never told.
TEST(RsidBurst, EachBurstThatGoesOutIsToldOnceAsItsTonesStart) {
  struct Bursts : testkit::RecordingEvents {
    void RsidSent(int channel) noexcept override { sent.push_back(channel); }
    std::vector<int> sent;
  };
  const int rate = 8000;
  const struct {
    const char* name;
    bool cleared;
    std::vector<int> sent;
  } cases[] = {{"sent", false, {9}}, {"cleared while it waits", true, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RsidTurns turns;
    turns.Reset(rate);
    turns.Book(4 * rate);  // another channel's burst ahead
    Bursts events;
    testkit::Channel ch(rate, 1000.0, &events);
    ch.generator.SetChannel(9, 0);
    ch.generator.ShareRsidTurns(&turns);
    ch.Push({CODE_RSID, MODE_BPSK});
    std::vector<double> signal = ch.Render(2.0);
    EXPECT_TRUE(events.sent.empty()) << "told before its turn";
    if (c.cleared) ch.generator.Clear();
    const std::vector<double> rest = ch.Render(8.0);
    signal.insert(signal.end(), rest.begin(), rest.end());
    EXPECT_EQ(events.sent, c.sent);
    EXPECT_EQ(testkit::FindRsid(signal, rate, 1000.0).size(), c.sent.size());
  }
}

}  // namespace
}  // namespace tarnvik
