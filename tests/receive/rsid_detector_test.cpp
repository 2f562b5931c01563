/*
 * Renders PSK channels with and without RSID bursts and checks what RsidDetector reports from the
 * samples. All tests but the last go through Detect, which gives each run a detector of its own,
 * feeds the signal piece by piece and collects the bursts as it goes. TwoBursts supplies a signal
 * whose two modes and centre are known beforehand. The last test needs no signal: it checks the
 * table's numbers and what Configure refuses.
 */
#include "receive/rsid_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "received_text.h"
#include "signal/modes.h"

namespace tarnvik {
namespace {

// Empties the detector a block of four at a time: Take returns how many entries it filled, and 0
// ends the loop.
std::vector<RsidFound> TakeAll(RsidDetector& detector) {
  std::vector<RsidFound> all;
  std::array<RsidFound, 4> block;
  for (std::size_t n; (n = detector.Take(block)) > 0;) all.insert(all.end(), block.begin(), block.begin() + n);
  return all;
}

// Bursts are taken after every piece and once more at the end, which gathers what Finish brings
// out. `piece` must not be 0, or the loop would stay at the same sample.
std::vector<RsidFound> Detect(const std::vector<double>& signal, int rate, double nominal, std::size_t piece,
                              bool finish = true) {
  RsidDetector detector;
  EXPECT_TRUE(detector.Configure(rate, nominal));
  std::vector<RsidFound> found;
  for (std::size_t at = 0; at < signal.size(); at += piece) {
    detector.Feed(std::span<const double>(signal).subspan(at, std::min(piece, signal.size() - at)));
    for (const RsidFound& f : TakeAll(detector)) found.push_back(f);
  }
  if (finish) detector.Finish();
  for (const RsidFound& f : TakeAll(detector)) found.push_back(f);
  return found;
}

// Two bursts of two modes on one channel, text after each.
std::vector<double> TwoBursts(int rate, double hz) {
  testkit::Channel ch(rate, hz);
  ch.generator.SetHomeMode(MODE_BPSK);
  ch.Push({CODE_RSID, MODE_BPSK});
  for (int i = 0; i < 20; ++i) ch.Push({CODE_IDLE});
  ch.PushText("first");
  ch.Push({CODE_IDLE, CODE_IDLE});
  // The queue is rendered out, with a second more, before the second mode is queued. The second
  // burst so follows the first text in one unbroken run of samples from the same channel.
  std::vector<double> signal = receivetest::RenderAll(ch, 1.0);
  ch.generator.SetHomeMode(MODE_QPSK63);
  ch.Push({CODE_RSID, MODE_QPSK63});
  for (int i = 0; i < 40; ++i) ch.Push({CODE_IDLE});
  ch.PushText("second");
  ch.Push({CODE_IDLE, CODE_IDLE, CODE_CARRIER_OFF});
  const std::vector<double> more = receivetest::RenderAll(ch, 2.0);
  signal.insert(signal.end(), more.begin(), more.end());
  return signal;
}

TEST(RsidDetector, FindsEachBurstInOrderWhateverThePiecesItIsFed) {
  // A tone's length is a whole number of hops at 11025, not at 8000.
  for (const int rate : {8000, 11025}) {
    SCOPED_TRACE(rate);
    const std::vector<double> signal = TwoBursts(rate, 1234.5);
    // One feed of the whole signal is the reference. The runs in pieces are compared with it by
    // ==, not within a tolerance.
    const std::vector<RsidFound> whole = Detect(signal, rate, 1234.5, signal.size());
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[0].number, FindMode(MODE_BPSK)->rsid);
    EXPECT_EQ(whole[1].number, FindMode(MODE_QPSK63)->rsid);
    for (const RsidFound& f : whole) {
      EXPECT_EQ(f.wrongTones, 0);
      EXPECT_NEAR(f.centre, 1234.5, 0.5);
    }
    EXPECT_GT(whole[1].start, whole[0].start + kRsidSymbols * RsidSymbolSamples(rate));
    for (const std::size_t piece : {std::size_t{1}, std::size_t{1000}, std::size_t{65536}}) {
      EXPECT_EQ(Detect(signal, rate, 1234.5, piece), whole) << "in pieces of " << piece;
    }
  }
}

TEST(RsidDetector, SeesOnlyTheBurstsNearItsCentre) {
  const int rate = 11025;
  const std::vector<double> signal = TwoBursts(rate, 1000.0);
  struct Case {
    double nominal;
    std::size_t bursts;
  };
  // A nominal centre 3 Hz above or 3.5 Hz below the burst still sees both bursts; one 30 Hz off
  // sees neither. The centre reported is the burst's own: with 1003 as nominal it must still lie
  // within 0.5 of 1000.
  for (const Case c : {Case{1000.0, 2}, Case{1003.0, 2}, Case{996.5, 2}, Case{1030.0, 0}, Case{1200.0, 0}}) {
    const std::vector<RsidFound> found = Detect(signal, rate, c.nominal, 4096);
    EXPECT_EQ(found.size(), c.bursts) << c.nominal;
    for (const RsidFound& f : found) EXPECT_NEAR(f.centre, 1000.0, 0.5) << c.nominal;
  }
}

TEST(RsidDetector, FindsNothingInSilenceOrInAChannelWithoutABurst) {
  const int rate = 8000;
  testkit::Channel ch(rate, 1000.0);
  ch.Push({MODE_BPSK, CODE_IDLE, CODE_IDLE});
  ch.PushText("CQ CQ CQ DE N0CALL N0CALL PSE K");
  ch.Push({CODE_IDLE, CODE_CARRIER_OFF});
  const std::vector<double> psk = receivetest::RenderAll(ch, 1.0);
  EXPECT_TRUE(Detect(psk, rate, 1000.0, 4096).empty());
  EXPECT_TRUE(Detect(std::vector<double>(10 * rate, 0.0), rate, 1000.0, 4096).empty());
}

// Fed alone, the detector waits for all a burst spans; the end of a recording that cuts
// the last tone short reads it with that tone wrong.
TEST(RsidDetector, FinishReadsABurstTheRecordingCutShort) {
  const int rate = 11025;
  std::vector<double> signal = TwoBursts(rate, 1000.0);
  const std::vector<RsidFound> whole = Detect(signal, rate, 1000.0, 4096);
  ASSERT_EQ(whole.size(), 2u);
  const int n = RsidSymbolSamples(rate);
  // Fourteen whole tones and half of the fifteenth are kept. The start is taken from the uncut
  // run, so the cut falls inside that tone wherever the burst lies in the signal.
  signal.resize(static_cast<std::size_t>(whole[0].start + 14 * n + n / 2));
  EXPECT_TRUE(Detect(signal, rate, 1000.0, 4096, false).empty());
  const std::vector<RsidFound> cut = Detect(signal, rate, 1000.0, 4096);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].number, whole[0].number);
  EXPECT_EQ(cut[0].wrongTones, 1);
}

// Numbers must follow the order of the table's rows. The last two centres lie between 0 and half
// the rate and are still refused: 3990 is only 10 Hz under 4000, and 20 is as close to 0, too
// little room for tones spread around the centre.
TEST(RsidDetector, KnowsTheNumbersOfTheModeTable) {
  RsidDetector detector;
  ASSERT_TRUE(detector.Configure(8000, 1000.0));
  std::vector<int> rows;
  for (const ModeRow& m : Modes()) rows.push_back(m.rsid);
  EXPECT_EQ(detector.Numbers(), rows);
  EXPECT_FALSE(detector.Configure(0, 1000.0));
  EXPECT_FALSE(detector.Configure(8000, 3990.0));
  EXPECT_FALSE(detector.Configure(8000, 20.0));
}

}  // namespace
}  // namespace tarnvik
