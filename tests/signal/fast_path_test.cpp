/*
 * Checks that the generator's fast path gives what the plain per-sample computation gives. The two
 * arithmetic shortcuts come first, compared bit for bit with a loop and with fmod. After that
 * whole channels are rendered twice, on table oscillators that may share a SubStepSchedule and by
 * direct synthesis, and the samples must agree within 1e-9. SideBySide goes below the generator
 * and drives TableOscillators itself, so it can also compare clock and phases after each run.
 * Random inputs come from fixed seeds, so a failing case comes back on the next run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "signal/exact_arithmetic.h"
#include "signal/shaping.h"
#include "signal/table_oscillator.h"
#include "signal_fixtures.h"

namespace tarnvik {
namespace {

// The reference rounds after every addition. x + n * w would round differently and could not serve
// as the expected value.
double Loop(double x, double w, long n) {
  for (long i = 0; i < n; ++i) x += w;
  return x;
}

TEST(RepeatedAdd, MatchesThePlainLoopBitForBit) {
  std::mt19937_64 random(20261218);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  struct Kind {
    const char* name;
    // The draws capture the one random engine by reference, so all kinds consume a single
    // sequence. Adding or reordering kinds changes the cases the later ones see.
    std::function<std::pair<double, double>()> draw;
  };
  // Crossing signs start between -3 and 3.3 with steps up to 0.05 either way, so a long run can
  // pass through zero, where the spacing of doubles shrinks and grows again. The tiny step is far
  // below half a unit in the last place of nearly every start, so there the sum must not move at
  // all.
  const Kind kinds[] = {
      {"carrier phase", [&] { return std::pair{unit(random) * 6.3, 2 * M_PI * unit(random) * 3000 / 44100}; }},
      {"sub-step clock", [&] { return std::pair{unit(random) * 1e-4, 1.0 / 44100}; }},
      {"negative frequency", [&] { return std::pair{-unit(random) * 6.3, -2 * M_PI * unit(random) * 3000 / 8000}; }},
      {"signs that cross", [&] { return std::pair{unit(random) * 6.3 - 3, (unit(random) - 0.5) * 0.1}; }},
      {"round numbers (ties)",
       [&] {
         // Starts are multiples of 1/32 below 32, steps are powers of two from 1 down to 2^-59.
         // Between 16 and 32 doubles lie 2^-48 apart, so a step of 2^-49 falls exactly halfway and
         // is rounded to even, while smaller steps leave the sum unchanged.
         return std::pair{std::ldexp(std::floor(unit(random) * 1024), -5),
                          std::ldexp(1.0, -static_cast<int>(random() % 60))};
       }},
      {"from zero", [&] { return std::pair{0.0, M_PI / 4}; }},
      {"tiny step", [&] { return std::pair{unit(random) * 500, 1e-300}; }},
  };
  for (const auto& kind : kinds) {
    for (int i = 0; i < 5000; ++i) {
      const auto [x, w] = kind.draw();
      // From 0 to 2999 additions; with 0 the start must come back untouched.
      const long n = static_cast<long>(random() % 3000);
      const double expected = Loop(x, w, n), got = RepeatedAdd(x, w, n);
      // Comparing the bits tells 0.0 from -0.0, which == would let pass.
      ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected))
          << kind.name << ": x=" << x << " w=" << w << " n=" << n;
    }
  }
}

TEST(ReduceModulo, MatchesFmodBitForBit) {
  const double twoPi = 8.0 * std::atan(1.0);
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> phase(-600.0, 600.0);
  for (int i = 0; i < 200000; ++i) {
    double x = phase(random);
    // Every 55th value passes through both this line and the next: -600 becomes about -3770 and
    // then about -23687, so larger quotients are covered than the distribution alone gives.
    if (i % 5 == 0) x = std::floor(x) * twoPi;  // on or next to a multiple
    // One double nearer zero than the product: just short of a multiple the remainder is almost 2
    // pi, and a quotient rounded up would be one too many.
    if (i % 11 == 0) x = std::nextafter(std::floor(x) * twoPi, 0.0);
    const double expected = std::fmod(x, twoPi), got = ReduceModulo(x, twoPi);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected)) << "x=" << x;
  }
  // fmod keeps the sign of its first argument, so -0.0 and -twoPi must both give -0.0. The
  // quotient of 1e300 fits no integer type, and -1e-300 must come back as it is.
  for (double x : {0.0, -0.0, twoPi, -twoPi, 1e300, -1e-300, std::nextafter(twoPi, 0.0)}) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(ReduceModulo(x, twoPi)), std::bit_cast<std::uint64_t>(std::fmod(x, twoPi)))
        << x;
  }
}

TEST(SharedClock, SixteenChannelsOnOneScheduleMatchTheDirectFormula) {
  // As the engine runs them: the same rate, started together, one shared schedule.
  for (int rate : {11025, 44100}) {
    // Declared before the channels, so it is destroyed after the generators that were given its
    // address.
    SubStepSchedule schedule;
    ASSERT_TRUE(schedule.Allocate(rate));
    std::vector<std::unique_ptr<testkit::Channel>> fast, direct;
    for (int j = 0; j < 16; ++j) {
      const double f = 1000.0 + 100 * j;
      fast.push_back(std::make_unique<testkit::Channel>(rate, f));
      direct.push_back(std::make_unique<testkit::Channel>(rate, f));
      fast.back()->generator.ShareClock(&schedule);
      direct.back()->generator.SetDirectSynthesis(true);
      for (auto* ch : {fast.back().get(), direct.back().get()}) {
        // Channels 0, 3, 6, 9, 12 and 15 send QPSK, the others BPSK, and the odd ones a longer
        // text. The symbols differ while the clocks stay in step, which is what sharing has to
        // cope with.
        ch->Push({j % 3 == 0 ? CODE_QPSK : CODE_BPSK, CODE_CARRIER_ON});
        ch->PushText(j % 2 ? "CQ CQ DE N0CALL" : "QST QST");
      }
    }
    std::vector<double> a(8192), b(8192);
    double worst = 0;
    // 40 blocks are 327680 samples: about 29.7 s at 11025 Hz and 7.4 s at 44100 Hz.
    for (int block = 0; block < 40; ++block) {
      for (int j = 0; j < 16; ++j) {
        const double f = 1000.0 + 100 * j;
        fast[j]->generator.Update(rate, f, 0, 0, 1);
        fast[j]->generator.Generate(a.data(), 8192, 0.0008);
        direct[j]->generator.Update(rate, f, 0, 0, 1);
        direct[j]->generator.Generate(b.data(), 8192, 0.0008);
        for (int i = 0; i < 8192; ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
      }
    }
    EXPECT_LT(worst, 1e-9) << rate;
  }
}

// Sixteen generators in step on one schedule, block by block as the engine runs them:
// the runs each channel worked out in each block, and the worst distance from the
// direct formula.
struct SharedRun {
  std::vector<std::vector<long>> computed;  // [block][channel]
  double worst;
};

SharedRun RenderShared(int rate, const std::vector<int>& modes, int blocks) {
  SubStepSchedule schedule;
  // An ASSERT returns from its function without a value, which does not compile in one that
  // returns a SharedRun, so a failure here is recorded and the rendering goes on.
  EXPECT_TRUE(schedule.Allocate(rate));
  std::vector<std::unique_ptr<testkit::Channel>> fast, direct;
  for (std::size_t j = 0; j < modes.size(); ++j) {
    // Each channel has its own frequency, so a run found in the schedule has to be usable at a
    // carrier other than that of the channel that worked it out.
    const double f = 800.0 + 150.0 * static_cast<double>(j);
    fast.push_back(std::make_unique<testkit::Channel>(rate, f));
    direct.push_back(std::make_unique<testkit::Channel>(rate, f));
    fast.back()->generator.ShareClock(&schedule);
    direct.back()->generator.SetDirectSynthesis(true);
    for (auto* ch : {fast.back().get(), direct.back().get()}) {
      ch->Push({modes[j], CODE_CARRIER_ON});
      ch->PushText(j % 2 ? "CQ CQ DE N0CALL" : "QST QST");
    }
  }
  SharedRun result{{}, 0.0};
  std::vector<double> a(8192), b(8192);
  for (int block = 0; block < blocks; ++block) {
    result.computed.emplace_back();
    for (std::size_t j = 0; j < modes.size(); ++j) {
      const double f = 800.0 + 150.0 * static_cast<double>(j);
      // Computed() is a running total over all channels on the schedule. Reading it right before
      // and after this channel's turn leaves its own share; the direct channel renders outside the
      // two readings.
      const long before = schedule.Computed();
      fast[j]->generator.Update(rate, f, 0, 0, 1);
      fast[j]->generator.Generate(a.data(), 8192, 0.0008);
      result.computed.back().push_back(schedule.Computed() - before);
      direct[j]->generator.Update(rate, f, 0, 0, 1);
      direct[j]->generator.Generate(b.data(), 8192, 0.0008);
      for (int i = 0; i < 8192; ++i) result.worst = std::max(result.worst, std::abs(a[i] - b[i]));
    }
  }
  return result;
}

// The first channel of each slot length works the runs of a block out; the others in
// step with it find them all, at every rate and in every mix of lengths.
TEST(SharedClock, SixteenChannelsInStepWorkOutEachRunOnceAtEveryRateAndSlotLength) {
  struct Mode {
    int code;
    // Stated by hand and used only to predict which channel does the work; the generator gets the
    // mode code alone.
    int slotSubSteps;
  };
  struct Plan {
    const char* name;
    std::vector<Mode> modes;  // cycled over the sixteen channels
  };
  const Plan plans[] = {
      {"BPSK31", {{MODE_BPSK, 256}}},
      {"QPSK63", {{MODE_QPSK63, 128}}},
      {"BPSK125", {{MODE_BPSK125, 64}}},
      {"all seven",
       {{MODE_BPSK, 256},
        {MODE_QPSK, 256},
        {MODE_BPSK63, 128},
        {MODE_QPSK63, 128},
        {MODE_BPSK125, 64},
        {MODE_QPSK125, 64},
        {MODE_CW, 256}}},
  };
  for (int rate : testkit::kRates) {
    for (const Plan& plan : plans) {
      SCOPED_TRACE(testing::Message() << plan.name << " at " << rate);
      std::vector<int> codes, lengths;
      for (int j = 0; j < 16; ++j) {
        codes.push_back(plan.modes[j % plan.modes.size()].code);
        lengths.push_back(plan.modes[j % plan.modes.size()].slotSubSteps);
      }
      const SharedRun run = RenderShared(rate, codes, 6);
      for (std::size_t block = 0; block < run.computed.size(); ++block) {
        for (int j = 0; j < 16; ++j) {
          // std::find gives the first channel with this length, so the test holds for that channel
          // only. With all seven modes the lengths begin 256, 256, 128, 128, 64, 64, 256: channels
          // 0, 2 and 4 are first, and the CW channel at 6 finds 0.
          const bool first = std::find(lengths.begin(), lengths.end(), lengths[j]) - lengths.begin() == j;
          // At 8000 Hz a sample is a sub-step: the shape is the profile itself, no run.
          if (first && rate != 8000) {
            EXPECT_GT(run.computed[block][j], 0) << "block " << block << ", channel " << j + 1;
          } else {
            EXPECT_EQ(run.computed[block][j], 0) << "block " << block << ", channel " << j + 1;
          }
        }
      }
      EXPECT_LT(run.worst, 1e-9);
    }
  }
}

TEST(SharedClock, AChannelOutOfStepWorksOutItsOwnRuns) {
  const int rate = 22050;
  SubStepSchedule schedule;
  ASSERT_TRUE(schedule.Allocate(rate));
  testkit::Channel early(rate, 1200.0), late(rate, 1500.0), lateDirect(rate, 1500.0);
  early.generator.ShareClock(&schedule);
  lateDirect.generator.SetDirectSynthesis(true);
  std::vector<double> a(8192), b(8192);
  // 5000 samples at 22050 Hz are about 1814 sub-steps, or 7.09 slots of 256, so the clocks differ
  // by more than whole slots.
  early.generator.Generate(a.data(), 5000, 0.0);  // the two clocks now differ
  late.generator.ShareClock(&schedule);
  for (auto* ch : {&late, &lateDirect}) ch->Push({CODE_BPSK, CODE_CARRIER_ON, 'k', 'e'});
  double worst = 0;
  for (int block = 0; block < 30; ++block) {
    // The early channel's samples are overwritten at once. It renders only to keep the schedule
    // busy with runs that do not fit the late channel.
    early.generator.Generate(a.data(), 8192, 0.0008);
    late.generator.Generate(a.data(), 8192, 0.0008);
    lateDirect.generator.Generate(b.data(), 8192, 0.0008);
    for (int i = 0; i < 8192; ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  }
  EXPECT_LT(worst, 1e-9);
}

// One channel's slots two ways, with the same random symbols: on the table
// oscillators, and on the per-sample formula of the generator's direct path. Every
// run of the table path is followed by the same samples of the formula; the clock and
// the phases must then agree bit for bit, the samples within a nano.
class SideBySide {
 public:
  SideBySide(int rate, int slotSubSteps, double frequency, SubStepSchedule* shared, unsigned seed)
      : rate_(rate), slotSubSteps_(slotSubSteps), random_(seed) {
    EXPECT_TRUE(oscillators_.Allocate(rate));
    oscillators_.ShareSchedule(shared);
    // One and a half cycles per slot: 46.875 Hz at 256 sub-steps, 93.75 Hz at 128 and 187.5 Hz at
    // 64.
    const double tone = 1.5 * kSubStepsPerSecond / slotSubSteps;
    omega_ = twoPi_ * frequency / rate;
    omegaUp_ = twoPi_ * (frequency + tone) / rate;
    omegaDown_ = twoPi_ * (frequency - tone) / rate;
    oscillators_.Tune(omega_, omegaUp_, omegaDown_);
    // Run reads slot_, so the first slot has to be set up before any Render.
    NextSlot();
  }

  void Render(int count) {
    fast_.resize(count);
    int i = 0;
    // An ASSERT in CheckAgainstTheFormula leaves only that function; without this condition the
    // loop would go on comparing after the first mismatch.
    while (i < count && !testing::Test::HasFatalFailure()) {
      bool boundary = false;
      // Run may deliver fewer samples than asked for, as it has to stop at a slot boundary, so the
      // loop continues from wherever it ended.
      const int n = oscillators_.Run(fast_clock_, slot_, fast_.data() + i, count - i, boundary);
      // A run of no samples would keep this loop going for ever.
      ASSERT_GT(n, 0);
      CheckAgainstTheFormula(fast_.data() + i, n, boundary);
      i += n;
      if (boundary) {
        ++boundaries_;
        for (double* p : {&fast_clock_.phase, &fast_clock_.phaseUp, &fast_clock_.phaseDown}) *p = ReduceModulo(*p, twoPi_);
        // The two clocks were just found equal, so the copy only carries the reduced phases over.
        // Copying before the check would hide a difference.
        direct_ = fast_clock_;
        NextSlot();
      }
    }
    samples_ += count;
  }

  double worst() const { return worst_; }
  // A slot lasts slotSubSteps / 8000 s at every rate.
  void ExpectSlotsOfTheirLength() const {
    // One second at 44100 Hz with 256 sub-steps is 31.25 slots and 31 boundaries; the tolerance of
    // one covers the unfinished slot.
    const double slots = samples_ * (static_cast<double>(kSubStepsPerSecond) / rate_) / slotSubSteps_;
    EXPECT_NEAR(boundaries_, slots, 1.0) << rate_ << " Hz, slot " << slotSubSteps_;
  }

 private:
  void NextSlot() {
    // Symbols are drawn without regard to any mode, and the state carries over, so each slot's
    // profiles follow from the one before.
    const int symbol = static_cast<int>(random_() % 6);
    const Transition& t = TransitionFor(symbol, state_);
    // The side tones sound only in slots with SYMBOL_REVERSE; elsewhere their amplitude is zero,
    // so both cases are compared.
    slot_ = {t.sine, t.cosine, 1.0 / 3.0, symbol == SYMBOL_REVERSE ? 0.0008 : 0.0, 1.0 / rate_, slotSubSteps_};
    state_ = t.next;
  }

  void CheckAgainstTheFormula(const double* fast, int n, bool boundary) {
    const ProfileTable& p = Profiles(slotSubSteps_);
    bool wrapped = false;
    for (int j = 0; j < n; ++j) {
      // A wrap is allowed on the last sample of a run only. Any sample after it would belong to
      // the next slot, with other profiles.
      ASSERT_FALSE(wrapped) << "the run crosses a boundary at sample " << samples_ + j;
      // The order matters: phases advance before the sample is taken, the sub-step clock after it,
      // so the first sample of a slot uses k as the boundary left it.
      direct_.phase += omega_;
      direct_.phaseUp += omegaUp_;
      direct_.phaseDown += omegaDown_;
      const double expected = slot_.amplitude * (p[slot_.sineProfile][direct_.k] * std::sin(direct_.phase) +
                                                 p[slot_.cosineProfile][direct_.k] * std::cos(direct_.phase)) +
                              slot_.sideTone * std::sin(direct_.phaseUp) + slot_.sideTone * std::sin(direct_.phaseDown);
      worst_ = std::max(worst_, std::abs(fast[j] - expected));
      wrapped = StepSubStepClock(direct_.subStepTime, direct_.k, slot_.inverseRate, slotSubSteps_);
    }
    ASSERT_EQ(wrapped, boundary);
    ASSERT_EQ(fast_clock_.k, direct_.k);
    // Samples may differ by rounding, but clock and phases feed every later run, where even a
    // last-bit error could grow or move a boundary.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(fast_clock_.subStepTime), std::bit_cast<std::uint64_t>(direct_.subStepTime));
    ASSERT_EQ(std::bit_cast<std::uint64_t>(fast_clock_.phase), std::bit_cast<std::uint64_t>(direct_.phase));
    ASSERT_EQ(std::bit_cast<std::uint64_t>(fast_clock_.phaseUp), std::bit_cast<std::uint64_t>(direct_.phaseUp));
    ASSERT_EQ(std::bit_cast<std::uint64_t>(fast_clock_.phaseDown), std::bit_cast<std::uint64_t>(direct_.phaseDown));
  }

  const double twoPi_ = 8.0 * std::atan(1.0);
  int rate_;
  int slotSubSteps_;
  std::mt19937 random_;
  TableOscillators oscillators_;
  double omega_ = 0, omegaUp_ = 0, omegaDown_ = 0;
  TableOscillators::Clock fast_clock_{0.0, 0.0, 0.0, 0.0, 0};
  // Initialised from fast_clock_, so it must stay declared after it.
  TableOscillators::Clock direct_ = fast_clock_;
  TableOscillators::Slot slot_{};
  std::uint8_t state_ = kStateOff;
  std::vector<double> fast_;
  long samples_ = 0;
  int boundaries_ = 0;
  double worst_ = 0;
};

// Engine blocks, and blocks that end inside a slot.
constexpr int kBlocks[] = {8192, 1000, 37, 8192, 4321};

TEST(SlotLengths, TheTablePathFollowsTheFormulaInEverySlotLengthAtEveryRate) {
  for (int n : kSlotLengths) {
    for (int rate : testkit::kRates) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, slot " << n);
      SideBySide channel(rate, n, 1000.0 + n, nullptr, static_cast<unsigned>(rate + n));
      // The five blocks average about 4348 samples, so this count gives roughly three seconds: at
      // 8000 Hz it is 5 blocks, 21742 samples or 2.7 s.
      for (int b = 0; b < 3 * rate / 4096 && !HasFatalFailure(); ++b) channel.Render(kBlocks[b % std::size(kBlocks)]);
      ASSERT_FALSE(HasFatalFailure());
      EXPECT_LT(channel.worst(), 1e-9);
      channel.ExpectSlotsOfTheirLength();
    }
  }
}

TEST(SlotLengths, ChannelsOfDifferentSlotLengthsShareOneScheduleWithoutMixingRuns) {
  // Two channels of each length, started together: the second of a length finds the
  // runs of the first, and none may be handed the runs of another length.
  for (int rate : {11025, 44100}) {
    SubStepSchedule schedule;
    ASSERT_TRUE(schedule.Allocate(rate));
    std::vector<std::unique_ptr<SideBySide>> channels;
    // One channel of each length comes before the second of any, so the second looks for its runs
    // after the other lengths have used the schedule too.
    for (int copy = 0; copy < 2; ++copy) {
      for (int n : kSlotLengths)
        channels.push_back(std::make_unique<SideBySide>(rate, n, 900.0 + 300 * copy + n, &schedule, 7u * n + copy));
    }
    for (int block = 0; block < 3 * rate / 8192 && !HasFatalFailure(); ++block) {
      for (auto& channel : channels) {
        SCOPED_TRACE(rate);
        channel->Render(8192);
      }
    }
    ASSERT_FALSE(HasFatalFailure());
    for (const auto& channel : channels) {
      EXPECT_LT(channel->worst(), 1e-9) << rate;
      channel->ExpectSlotsOfTheirLength();
    }
  }
}

TEST(Drift, SwitchingItOffResumesTheFastPathWhereTheDirectOneStopped) {
  for (int rate : testkit::kRates) {
    testkit::Channel fast(rate, 1800.0), direct(rate, 1800.0);
    direct.generator.SetDirectSynthesis(true);
    for (auto* ch : {&fast, &direct}) {
      ch->settings.driftRange = 5;
      ch->settings.driftRate = 3;
      ch->Push({CODE_QPSK, CODE_CARRIER_ON});
      ch->PushText("drift on, then off again");
    }
    auto a = fast.Render(2.0, 0.0008), b = direct.Render(2.0, 0.0008);
    EXPECT_EQ(a, b) << "while drifting both take the direct formula";
    // Both channels keep their queue, clock and phases, so the second rendering continues the
    // first. A fast path that started afresh would be out of phase with the direct one.
    fast.settings.driftRange = direct.settings.driftRange = 0;
    a = fast.Render(10.0, 0.0008);
    b = direct.Render(10.0, 0.0008);
    double worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    EXPECT_LT(worst, 1e-9) << rate;
  }
}

}  // namespace
}  // namespace tarnvik
