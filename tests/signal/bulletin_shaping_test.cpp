// The synthesis facts of RTTY, MFSK and Olivia: timing at every rate, tone tables,
// RTTY's keying envelope, Olivia's bursts and phase rule, phase-continuous tones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "signal/continuous_phase.h"
#include "signal/mfsk_shape.h"
#include "signal/olivia_shape.h"
#include "signal/rtty_passage.h"
#include "signal/rtty_shaping.h"
#include "signal/sample_timing.h"

namespace tarnvik {
namespace {

// Symbol lengths are set at 8000 Hz, so at another rate one symbol may not be a whole number of
// samples: 512 at 11025 Hz is 705.6. Lengths must then vary between 705 and 706, while 176 at
// 48000 Hz is exactly 1056 and must stay there.
TEST(SampleTiming, SymbolsKeepTheirLengthOnAverageAndNeverDrift) {
  struct Case {
    int rate;
    int length8k;
    int shortest;
    int longest;
  };
  const Case cases[] = {
      {8000, 512, 512, 512},    {8000, 176, 176, 176},    {11025, 512, 705, 706},  {11025, 256, 352, 353},
      {11025, 176, 242, 243},   {11025, 128, 176, 177},   {22050, 512, 1411, 1412}, {22050, 264, 727, 728},
      {44100, 512, 2822, 2823}, {44100, 256, 1411, 1412}, {44100, 128, 705, 706},  {48000, 176, 1056, 1056},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.length8k);
    std::int64_t total = 0;
    int shortest = 1 << 30;
    int longest = 0;
    constexpr int kSymbols = 100000;
    for (int n = 0; n < kSymbols; ++n) {
      const int samples = SymbolSamples(n, c.length8k, c.rate);
      shortest = std::min(shortest, samples);
      longest = std::max(longest, samples);
      // The sum catches what the extremes can't: 100000 symbols of 705.6 must come to 70560000
      // samples, where rounding each one alone to 706 would give 40000 too many.
      total += samples;
    }
    // Both extremes must be reached, not just respected, so a run that only used the longer length
    // fails too.
    EXPECT_EQ(shortest, c.shortest);
    EXPECT_EQ(longest, c.longest);
    // Exactly where the 8 kHz clock puts the end, to the nearest sample.
    EXPECT_EQ(total, std::llround(static_cast<double>(kSymbols) * c.length8k * c.rate / 8000.0));
  }
}

TEST(SampleTiming, RoundsToTheNearestSample) {
  EXPECT_EQ(SampleAt(0, 11025), 0);
  EXPECT_EQ(SampleAt(1, 11025), 1);     // 1.378
  EXPECT_EQ(SampleAt(512, 11025), 706);  // 705.6
  EXPECT_EQ(SampleAt(160, 11025), 221);  // 220.5, halves up
  EXPECT_EQ(SampleAt(2048, 44100), 11290);  // 11289.6
}

// The tones spread evenly about the centre. For Olivia 8/500 seven steps of 62.5 Hz make 437.5,
// and half of that either side of 1500 gives 1281.25 and 1718.75.
TEST(ToneTables, FrequenciesAtTheCentre) {
  struct Case {
    const char* name;
    double lowest;
    double highest;
    double expectedLowest;
    double expectedHighest;
  };
  const auto olivia = [](const OliviaShape& s, double fc) {
    return std::pair{s.ToneHz(fc, 0), s.ToneHz(fc, s.tones - 1)};
  };
  const auto o8_500 = olivia(kOlivia8_500, 1500.0);
  const auto o8_250 = olivia(kOlivia8_250, 1500.0);
  const auto o16_500 = olivia(kOlivia16_500, 1500.0);
  const auto o8_500off = olivia(kOlivia8_500, 1013.0);
  const Case cases[] = {
      {"RTTY space, mark", RttySpaceHz(1500.0), RttyMarkHz(1500.0), 1415.0, 1585.0},
      {"MFSK16", kMfsk16.ToneHz(1500.0, 0), kMfsk16.ToneHz(1500.0, 15), 1382.8125, 1617.1875},
      {"MFSK32", kMfsk32.ToneHz(1500.0, 0), kMfsk32.ToneHz(1500.0, 15), 1265.625, 1734.375},
      {"Olivia 8/500", o8_500.first, o8_500.second, 1281.25, 1718.75},
      {"Olivia 8/250", o8_250.first, o8_250.second, 1390.625, 1609.375},
      {"Olivia 16/500", o16_500.first, o16_500.second, 1265.625, 1734.375},
      // On the bin grid: the set centres on 1000 Hz for a channel at 1013 Hz.
      {"Olivia 8/500 at 1013 Hz", o8_500off.first, o8_500off.second, 781.25, 1218.75},
      // The edge tones sit about the exact centre.
      {"Olivia 8/500 edges at 1013 Hz", kOlivia8_500.EdgeToneHz(1013.0, false), kOlivia8_500.EdgeToneHz(1013.0, true),
       794.25, 1231.75},
      {"Olivia 16/500 edges", kOlivia16_500.EdgeToneHz(1500.0, false), kOlivia16_500.EdgeToneHz(1500.0, true),
       1265.625, 1734.375},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(c.lowest, c.expectedLowest) << c.name;
    EXPECT_DOUBLE_EQ(c.highest, c.expectedHighest) << c.name;
  }
  // MFSK's bandwidth is the distance from lowest to highest tone, 15 steps of 15.625 Hz for
  // MFSK16. Olivia's is tones times spacing, one step more.
  EXPECT_DOUBLE_EQ(kMfsk16.BandwidthHz(), 234.375);
  EXPECT_DOUBLE_EQ(kMfsk32.BandwidthHz(), 468.75);
}

TEST(ToneTables, OliviaTiming) {
  struct Case {
    OliviaShape shape;
    int bits;
    int burst;
    double spacing;
  };
  for (const Case& c : {Case{kOlivia8_500, 3, 256, 62.5}, Case{kOlivia8_250, 3, 512, 31.25},
                        Case{kOlivia16_500, 4, 512, 31.25}}) {
    EXPECT_EQ(c.shape.BitsPerSymbol(), c.bits);
    EXPECT_EQ(c.shape.BurstSamples8k(), c.burst);
    // A hop is half a burst. For 8/500 that is 128 at 8000 Hz, or 62.5 bursts a second, the same
    // figure as the tone spacing in Hz; a burst of 512 halves both.
    EXPECT_EQ(c.shape.HopSamples8k(), c.burst / 2);
    EXPECT_DOUBLE_EQ(c.shape.SpacingHz(), c.spacing);
    EXPECT_DOUBLE_EQ(c.shape.SpacingHz() * c.shape.tones, c.shape.bandwidthHz);
  }
}

TEST(RttyShaping, PulseFigures) {
  EXPECT_EQ(RttyPulseLength(8000), 966);
  EXPECT_EQ(RttyPulseLength(44100), 5326);
  EXPECT_NEAR(RttyPulseWidth(8000), 56.13, 0.005);
  const double t = RttyPulseWidth(8000);
  EXPECT_DOUBLE_EQ(RttyRaisedCosine(0.0, t), 1.0);
  // Half a width either side is the removable point itself, where a plain division of zero by zero
  // would give NaN and fail the check.
  EXPECT_NEAR(RttyRaisedCosine(t / 2, t), 0.5, 1e-12);
  EXPECT_NEAR(RttyRaisedCosine(-t / 2, t), 0.5, 1e-12);
  EXPECT_NEAR(RttyRaisedCosine(t / 2 + 1e-6, t), 0.5, 1e-6);  // no step at the removable point
  EXPECT_NEAR(RttyRaisedCosine(t, t), 0.0, 1e-12);
}

// The envelope of one key change, at every rate: it rises through half way L/2 after
// the change, 60.4 ms at every rate, and settles at 1.
TEST(RttyShaping, EnvelopeOfOneChangeLagsHalfThePulse) {
  for (const int rate : {8000, 11025, 22050, 44100}) {
    SCOPED_TRACE(rate);
    std::vector<double> step(static_cast<std::size_t>(RttyPulseLength(rate)));
    ASSERT_TRUE(RttyStepResponse(rate, step));
    // The response fills exactly one pulse length, so a span of any other size, here 10, has to be
    // refused.
    EXPECT_FALSE(RttyStepResponse(rate, std::span<double>(step).first(10)));
    RttyEnvelope envelope;
    envelope.Configure(step);
    std::vector<double> e;
    // The envelope starts from key up. One pulse length of calls takes it to 1, and the second
    // shows that it stays there.
    for (std::size_t n = 0; n < 2 * step.size(); ++n) e.push_back(envelope.Next(true));
    EXPECT_LT(std::abs(e[0]), 1e-3);
    EXPECT_NEAR(e[step.size() - 1], 1.0, 1e-12);
    EXPECT_NEAR(e.back(), 1.0, 1e-12);
    // If the envelope never reached a half, this would be the size of e, which the next check
    // rejects.
    const auto half = static_cast<std::size_t>(std::find_if(e.begin(), e.end(), [](double v) { return v >= 0.5; }) - e.begin());
    EXPECT_NEAR(static_cast<double>(half), static_cast<double>(step.size() / 2), 1.5);
    EXPECT_NEAR(static_cast<double>(half) / rate, 0.0604, 0.0001);  // 483 samples at 8000 Hz
    // And falls the same way.
    for (std::size_t n = 0; n < step.size(); ++n) e[n] = envelope.Next(false);
    // The loop above overwrote the front of e with the fall, so this index now counts from the
    // key-up, not from the start.
    EXPECT_NEAR(e[step.size() / 2], 0.5, 0.01);
    EXPECT_NEAR(envelope.Next(false), 0.0, 1e-12);
  }
}

// Mark and space keyed in turn share the level between them: their envelopes add to 1
// once the first change has run through, and the scaled sum of the two tones stays
// within full scale.
TEST(RttyShaping, MarkAndSpaceEnvelopesAddToOne) {
  const int rate = 11025;
  std::vector<double> step(static_cast<std::size_t>(RttyPulseLength(rate)));
  ASSERT_TRUE(RttyStepResponse(rate, step));
  const double scale = RttyEnvelopeScale(step);
  EXPECT_LT(scale, 1.0);
  EXPECT_GT(scale, 0.95);
  RttyEnvelope mark;
  RttyEnvelope space;
  mark.Configure(step);
  space.Configure(step);
  double peak = 0.0;
  std::uint32_t bits = 0x2F5A1C3Bu;
  const int bit = static_cast<int>(SampleAt(kRttyBitSamples8k, rate));
  // Exactly one of the two envelopes is keyed on each sample, so their sum should behave like a
  // single key held down throughout, however the bits fall.
  for (int n = 0; n < 400 * bit; ++n) {
    // A linear congruential step with unsigned wrap gives the same keying on each run. The top bit
    // is used because the low bits of such a generator repeat after very few steps.
    if (n % bit == 0) bits = bits * 1664525u + 1013904223u;
    const bool keyMark = n < 3 * bit || (bits >> 31) != 0;
    const double em = mark.Next(keyMark);
    const double es = space.Next(!keyMark);
    // Both envelopes start at 0, so the sum needs one pulse length to climb to 1 before it can be
    // checked.
    if (n >= static_cast<int>(step.size())) {
      ASSERT_NEAR(em + es, 1.0, 1e-9) << n;
    }
    // The two oscillators run freely and their crests can coincide, so the worst case is the sum
    // of magnitudes. Magnitudes are needed because an envelope may swing slightly below 0 while
    // the other passes 1, which is why the scale is just under 1.
    peak = std::max(peak, scale * (std::abs(em) + std::abs(es)));
  }
  EXPECT_LE(peak, 1.0 + 1e-12);
}

TEST(OliviaShaping, HannBurstsOverlappingByHalfAddToOne) {
  EXPECT_DOUBLE_EQ(OliviaBurstWindow(0.0), 0.0);
  EXPECT_DOUBLE_EQ(OliviaBurstWindow(0.5), 1.0);
  // Half a burst later the next window is at p + 0.5, so the level stays constant through the
  // overlap: a quarter of the way in, both stand at 0.5.
  for (double p = 0.0; p < 0.5; p += 0.01) EXPECT_NEAR(OliviaBurstWindow(p) + OliviaBurstWindow(p + 0.5), 1.0, 1e-12);
}

TEST(OliviaShaping, EdgeToneRamps) {
  struct Case {
    double at;
    double level;
  };
  // The ramps take 256 samples at each end of 2048, with half level at 128 and 1920. Times before
  // the start must give 0, not a mirrored ramp.
  for (const Case& c : {Case{-1.0, 0.0}, Case{0.0, 0.0}, Case{128.0, 0.5}, Case{256.0, 1.0}, Case{1024.0, 1.0},
                        Case{1792.0, 1.0}, Case{1920.0, 0.5}, Case{2048.0, 0.0}}) {
    EXPECT_NEAR(OliviaEdgeToneEnvelope(c.at), c.level, 1e-12) << c.at;
  }
}

// The integer rule against its definition in radians: where one burst and the next
// cross, 3L/4 into the first and L/4 into the second, the phases differ by +/-90 degrees.
TEST(OliviaShaping, PhaseRuleTurnsAQuarterAtTheCrossover) {
  for (const OliviaShape& shape : {kOlivia8_250, kOlivia8_500, kOlivia16_500}) {
    // The second burst starts half a burst after the first, so both times name one instant. With a
    // burst of 256 that is 24 ms into the first and 8 ms into the second.
    const double crossover = shape.BurstSamples8k() / 4.0 / 8000.0;  // seconds
    for (int phase = 0; phase < 4; ++phase) {
      for (int g = 0; g < shape.tones; ++g) {
        for (int h = 0; h < shape.tones; ++h) {
          for (const bool plus : {false, true}) {
            const int bin = shape.ToneBin(1500.0, g);
            // Phases are counted in quarter turns, 0 to 3. For example, 1281.25 Hz followed by
            // itself from phase 0 has made 30.75 turns in 24 ms and 10.25 in 8 ms. Next phase 3
            // leaves the second a quarter turn ahead, next phase 1 a quarter behind.
            const int next = OliviaNextPhase(phase, bin, shape.ToneBin(1500.0, h), plus);
            ASSERT_GE(next, 0);
            ASSERT_LT(next, 4);
            const double before = 2 * std::numbers::pi * shape.ToneHz(1500.0, g) * 3 * crossover + phase * std::numbers::pi / 2;
            const double after = 2 * std::numbers::pi * shape.ToneHz(1500.0, h) * crossover + next * std::numbers::pi / 2;
            // remainder drops whole turns and gives a result between -pi and pi, so the two
            // quarter turns keep their signs.
            const double turn = std::remainder(after - before, 2 * std::numbers::pi);
            ASSERT_NEAR(turn, plus ? std::numbers::pi / 2 : -std::numbers::pi / 2, 1e-9) << g << ' ' << h;
          }
        }
      }
    }
  }
}

TEST(OliviaShaping, PhaseSignsAreRepeatableAndBalanced) {
  OliviaPhaseSigns a(7);
  OliviaPhaseSigns b(7);
  OliviaPhaseSigns c(8);
  int plus = 0;
  int same = 0;
  for (int i = 0; i < 10000; ++i) {
    const bool x = a.Next();
    ASSERT_EQ(x, b.Next());
    same += x == c.Next();
    plus += x;
  }
  // Fair signs would spread by about 50 around 5000, so 300 is a wide margin. The seeds are fixed,
  // so the counts don't change between runs.
  EXPECT_NEAR(plus, 5000, 300);
  EXPECT_NEAR(same, 5000, 300);
}

TEST(ContinuousPhaseTone, ChangesFrequencyWithoutAJump) {
  const int rate = 8000;
  ContinuousPhaseTone tone;
  tone.SetFrequency(1382.8125, rate);
  double last = tone.Next();
  for (int n = 1; n < 1000; ++n) {
    // The tone goes up at 37, back down at 74, and so on. The limit below is about 1.27 for the
    // higher tone, while a cosine restarted at a bad moment could move by nearly 2.
    if (n % 37 == 0) tone.SetFrequency(n % 74 == 0 ? 1382.8125 : 1617.1875, rate);
    const double v = tone.Next();
    // A cosine moves at most 2 pi f / rate a sample.
    ASSERT_LE(std::abs(v - last), 2 * std::numbers::pi * 1617.1875 / rate + 1e-12) << n;
    last = v;
  }
  ContinuousPhaseTone exact;
  exact.SetFrequency(1000.0, rate);
  for (int n = 0; n < 3; ++n) exact.Next();
  exact.SetFrequency(500.0, rate);
  for (int n = 0; n < 5; ++n) exact.Next();
  // Three samples at 1000 Hz advance 0.125 turns each and five at 500 Hz 0.0625 each, 0.6875 in
  // all. A frequency change must therefore keep the turns already made.
  EXPECT_NEAR(exact.Turns(), std::fmod(3 * 0.125 + 5 * 0.0625, 1.0), 1e-12);
}

}  // namespace
}  // namespace tarnvik
