// A channel that is off is not synthesised at all, yet nothing may tell: every sample,
// every event and the block it came in must be those of the same channel synthesised
// throughout, through silence, carrier off and on, TX OFF and ON, RSID and Morse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "signal/codes.h"
#include "signal/signal_channel.h"

namespace tarnvik {
namespace {

// Every event with the block it was told in.
class TimedEvents : public ChannelEvents {
 public:
  // The channel number and the 64-bit argument of CharacterSent are left out of the lines, so two
  // channels are compared on what happened and in which block.
  void TxOnChanged(int, bool on) noexcept override { Add("tx " + std::to_string(on)); }
  void StatusChanged(int, int status) noexcept override { Add("status " + std::to_string(status)); }
  void CharacterSent(int, std::uint8_t c, std::uint64_t) noexcept override { Add("char " + std::to_string(c)); }
  void QueueLow(int) noexcept override { Add("low"); }
  void Unlocked(int) noexcept override { Add("unlocked"); }
  void RsidWaited(int, int seconds) noexcept override { Add("rsid waited " + std::to_string(seconds)); }
  void RsidSent(int) noexcept override { Add("rsid sent"); }

  // Set by the test before each block is generated. Both recorders must get the same number, or
  // equal events would compare as different.
  int block = 0;
  std::vector<std::string> lines;

 private:
  // Character 101 told in block 3 becomes "3: char 101", so the same event one block later is
  // enough to make two lists differ.
  void Add(const std::string& what) { lines.push_back(std::to_string(block) + ": " + what); }
};

// Entries pushed once the channel has played `at` seconds.
struct Step {
  // Entries go in only at the start of a block: at 8000 Hz, 2.5 s is sample 20000, which with
  // blocks of 8192 means block 3, starting at sample 24576.
  double at;
  std::vector<int> entries;
};

std::vector<int> Text(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct OffCase {
  const char* name;
  int homeMode;
  std::vector<Step> steps;
};

// The parentheses make eight idles; braces would make a list of two values. It must stay above
// kCases, whose initialiser copies it at start-up.
const std::vector<int> kIdles(8, CODE_IDLE);

// The steps of a case must stand in order of time, because the test looks only at the next one and
// stops at the first that is not yet due.
const OffCase kCases[] = {
    {"silent throughout", MODE_BPSK, {}},
    {"switched on after a silence", MODE_BPSK,
     {{2.5, Join({{MODE_BPSK, CODE_IDLE, CODE_ON}, Text("cq de n0call"), kIdles})}}},
    {"carrier off, then text again", MODE_BPSK,
     {{0.0, Join({{MODE_BPSK, CODE_IDLE}, Text("one"), {CODE_CARRIER_OFF}})},
      {3.3, Join({Text("two"), kIdles, {CODE_CARRIER_OFF}})}}},
    {"TX OFF, then TX ON", MODE_BPSK63,
     {{0.2, Join({{MODE_BPSK63, CODE_IDLE, CODE_ON}, Text("first"), {CODE_OFF}})},
      {4.1, Join({{MODE_BPSK63, CODE_IDLE, CODE_IDLE, CODE_ON}, Text("second"), kIdles})}}},
    {"RSID from silence", MODE_QPSK125,
     {{1.7, Join({{CODE_RSID, MODE_QPSK125}, std::vector<int>(40, CODE_IDLE), Text("after rsid"), {CODE_UNLOCK}})}}},
    {"Morse with its gaps", MODE_CW, {{0.5, Join({{MODE_CW}, Text("test de n0call")})}}},
    {"a mode switched while off", MODE_BPSK125,
     {{0.0, {MODE_QPSK63}}, {2.0, Join({{MODE_BPSK125, CODE_IDLE}, Text("fast"), {CODE_CARRIER_OFF}})}}},
};

struct Path {
  const char* name;
  bool direct;
  int driftRate, driftRange;
};
constexpr Path kPaths[] = {{"tables", false, 0, 0}, {"direct formula", true, 0, 0}, {"drifting", false, 3, 20}};

TEST(OffChannel, SkippedSynthesisLeavesEverySampleAndEventAsSynthesised) {
  constexpr double kSeconds = 9.0;
  constexpr double kFrequency = 1234.5;
  // Marks samples that were not written. NaN equals nothing, itself included, so one left behind
  // in a lit block fails the sample comparison.
  const double sentinel = std::numeric_limits<double>::quiet_NaN();
  for (const OffCase& c : kCases) {
    for (const Path& path : kPaths) {
      for (int rate : {8000, 11025, 44100}) {
        for (int blockSamples : {8192, 3001}) {
          SCOPED_TRACE(testing::Message() << c.name << ", " << path.name << " at " << rate << ", blocks of "
                                          << blockSamples);
          TimedEvents skippedEvents, synthesisedEvents;
          SignalChannel skipped(&skippedEvents), synthesised(&synthesisedEvents);
          // The one setting in which the two channels differ; whatever else is called on one must
          // be called on the other with the same values.
          synthesised.SetSkippingWhenOff(false);
          for (SignalChannel* g : {&skipped, &synthesised}) {
            g->SetHomeMode(c.homeMode);
            g->SetPhaseOffset(0.7);
            g->SetDirectSynthesis(path.direct);
            ASSERT_TRUE(g->Init(rate, kFrequency, MODE_SILENT));
            // A request brings one notice at most, so without it the QueueLow lines would be
            // missing from the comparison.
            g->RequestLowWaterNotice();
          }
          std::vector<double> a(static_cast<std::size_t>(blockSamples)), b(a.size());
          std::size_t next = 0;
          int offBlocks = 0;
          const auto total = static_cast<std::int64_t>(kSeconds * rate);
          // Whole blocks are played, so the last may run past the end: 72000 samples at 8000 Hz
          // take nine blocks of 8192.
          for (std::int64_t played = 0; played < total; played += blockSamples) {
            const int block = static_cast<int>(played / blockSamples);
            skippedEvents.block = synthesisedEvents.block = block;
            for (SignalChannel* g : {&skipped, &synthesised}) {
              g->Update(rate, kFrequency, path.driftRate, path.driftRange, 1);
            }
            // The index outlives the block, so a step is pushed once, and steps that have fallen
            // due together go into the same block in order.
            for (; next < c.steps.size() && c.steps[next].at * rate <= static_cast<double>(played); ++next) {
              for (int e : c.steps[next].entries) {
                ASSERT_TRUE(skipped.Push(e));
                ASSERT_TRUE(synthesised.Push(e));
              }
            }
            // Refilled for each block, since samples left from an earlier lit block would look
            // like written ones.
            std::fill(a.begin(), a.end(), sentinel);
            const bool lit = skipped.GenerateUnlessOff(a.data(), blockSamples, 0.0008);
            // The reference is generated even when the other channel reports off, so that both
            // have played the same number of samples at the next block.
            synthesised.Generate(b.data(), blockSamples, 0.0008);
            if (!lit) {
              ++offBlocks;
              ASSERT_TRUE(std::isnan(a[0]) && std::isnan(a.back())) << "an off block was written, block " << block;
              ASSERT_TRUE(std::all_of(b.begin(), b.end(), [](double x) { return x == 0.0; })) << "block " << block;
              // An off block still holds the marks, so comparing it sample by sample would fail;
              // the zeros of the reference were checked instead.
              continue;
            }
            for (std::size_t i = 0; i < a.size(); ++i) {
              ASSERT_EQ(a[i], b[i]) << "block " << block << ", sample " << i;  // +0 and -0 alike
            }
          }
          EXPECT_EQ(skippedEvents.lines, synthesisedEvents.lines);
          // The skipping was tried: every case starts or ends off for a second or more.
          EXPECT_GT(offBlocks, 0);
        }
      }
    }
  }
}

}  // namespace
}  // namespace tarnvik
