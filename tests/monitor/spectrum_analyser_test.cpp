/*
 * Feeds synthetic tones to a SpectrumAnalyser and checks the rows of dB values it hands to a
 * callback. Samples collect inside the analyser across calls to Feed until a frame is full, and
 * each full frame gives one row, so RowsOf can cut the same signal into pieces of a chosen size
 * and gather the results. The parameterised tests run at four sample rates, with tolerances that
 * allow for tones lying between two bins. The remaining ones cover leftovers, silence, unusable
 * input and the limits of BinOf.
 */
#include "monitor/spectrum_analyser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "tones.h"

namespace tarnvik {
namespace {

using testing::Tone;
using testing::Tones;
using Row = std::vector<float>;

std::vector<Row> RowsOf(SpectrumAnalyser& analyser, const std::vector<float>& samples,
                        int piece) {
  std::vector<Row> rows;
  // The row is copied out of the callback's pointer, so the result does not depend on how long the
  // analyser keeps its buffer.
  const auto keep = [&rows](const float* row, int bins) { rows.emplace_back(row, row + bins); };
  for (std::size_t at = 0; at < samples.size(); at += piece) {
    // The last piece may be shorter than the others.
    const int count = static_cast<int>(std::min<std::size_t>(piece, samples.size() - at));
    analyser.Feed(samples.data() + at, count, keep);
  }
  return rows;
}

int PeakBin(const Row& row) {
  return static_cast<int>(std::max_element(row.begin(), row.end()) - row.begin());
}

// The level expected for a sine of this amplitude, with 32767 as 0 dB: 10000 gives about -10.3 dB.
double DbOf(double amplitude) { return 20.0 * std::log10(amplitude / 32767.0); }

struct RateCase {
  int rate;
  // The frame size expected at this rate; only the first test reads it, the others ask the
  // analyser.
  int fftSize;
};

class AnalyserAtRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(AnalyserAtRate, FrameSizeGivesFineBinsAndWholeFramesPerEngineBlock) {
  const SpectrumAnalyser analyser(GetParam().rate);
  EXPECT_EQ(analyser.FftSize(), GetParam().fftSize);
  EXPECT_EQ(SpectrumAnalyser::FftSizeFor(GetParam().rate), GetParam().fftSize);
  EXPECT_EQ(analyser.Bins(), GetParam().fftSize / 2 + 1);
  EXPECT_DOUBLE_EQ(analyser.BinHz(), static_cast<double>(GetParam().rate) / GetParam().fftSize);
  // 8000 / 2048 is about 3.9 Hz, and the three other rates come to about 5.38 Hz.
  EXPECT_LT(analyser.BinHz(), 5.5);
  // An engine block of 8192 samples must hold whole frames, so that no samples are left over
  // between blocks: four at 8000 Hz, one at 44100 Hz.
  EXPECT_EQ(8192 % analyser.FftSize(), 0);
}

TEST_P(AnalyserAtRate, SingleToneReadsAtItsBinAndLevel) {
  SpectrumAnalyser analyser(GetParam().rate);
  const auto rows =
      RowsOf(analyser, Tones({{1500.0, 10000.0}}, GetParam().rate, 3 * analyser.FftSize()),
             analyser.FftSize());
  // Three frames of samples give exactly three rows, so frames do not overlap.
  ASSERT_EQ(rows.size(), 3u);
  for (const Row& row : rows) {
    ASSERT_EQ(static_cast<int>(row.size()), analyser.Bins());
    const int peak = PeakBin(row);
    EXPECT_EQ(peak, analyser.BinOf(1500.0));
    // At 8000 Hz the tone is exactly on bin 384, but at 11025 Hz it falls at 278.6, between two
    // bins, and reads a little low. The 1.5 dB leave room for that.
    EXPECT_NEAR(row[peak], DbOf(10000.0), 1.5);
    for (const double away : {1500.0 - 300.0, 1500.0 + 300.0, 1500.0 + 800.0}) {
      EXPECT_LT(row[analyser.BinOf(away)], row[peak] - 40.0) << away << " Hz";
    }
    // Leakage stays within a channel's width, so neighbours 100 Hz away read clean.
    for (int bin = 0; bin < analyser.Bins(); ++bin) {
      if (std::abs(bin * analyser.BinHz() - 1500.0) > 50.0) {
        ASSERT_LT(row[bin], row[peak] - 40.0) << bin * analyser.BinHz() << " Hz";
      }
    }
  }
}

TEST_P(AnalyserAtRate, FullScaleSineReadsAboutZeroDb) {
  SpectrumAnalyser analyser(GetParam().rate);
  // A tone exactly on a bin loses nothing between bins, which is why the tolerance can be as tight
  // as 0.05 dB.
  const double onBin = 384 * analyser.BinHz();
  const auto rows = RowsOf(analyser, Tones({{onBin, 32767.0}}, GetParam().rate,
                                           analyser.FftSize()), analyser.FftSize());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NEAR(rows[0][384], 0.0, 0.05);
}

TEST_P(AnalyserAtRate, TwoTonesAChannelApartAreResolved) {
  SpectrumAnalyser analyser(GetParam().rate);
  const auto rows = RowsOf(
      analyser, Tones({{1000.0, 8000.0}, {1100.0, 8000.0}}, GetParam().rate, analyser.FftSize()),
      analyser.FftSize());
  ASSERT_EQ(rows.size(), 1u);
  const Row& row = rows[0];
  const int low = analyser.BinOf(1000.0);
  const int high = analyser.BinOf(1100.0);
  const auto loudest = [&row](int from, int to) {
    // Both ends are included, hence the + 1, and the result is a bin of the whole row, not an
    // offset from the first one searched.
    return static_cast<int>(std::max_element(row.begin() + from, row.begin() + to + 1) -
                            row.begin());
  };
  const int middle = analyser.BinOf(1050.0);
  EXPECT_EQ(loudest(0, middle), low);
  EXPECT_EQ(loudest(middle, analyser.Bins() - 1), high);
  EXPECT_NEAR(row[low], DbOf(8000.0), 1.5);
  EXPECT_NEAR(row[high], DbOf(8000.0), 1.5);
  // A real dip between the tones is needed; two peaks that merely run together would not count as
  // resolved.
  EXPECT_LT(row[middle], std::min(row[low], row[high]) - 40.0);
}

TEST_P(AnalyserAtRate, PiecesOfAnySizeGiveTheRowsOfOneFeed) {
  SpectrumAnalyser whole(GetParam().rate);
  // The 777 samples past the fourth frame must stay waiting and give no fifth row.
  const auto samples = Tones({{1234.5, 5000.0}, {2100.0, 700.0}}, GetParam().rate,
                             4 * whole.FftSize() + 777);
  const auto expected = RowsOf(whole, samples, static_cast<int>(samples.size()));
  ASSERT_EQ(expected.size(), 4u);
  // The sizes cover a frame filled sample by sample, frame ends that fall inside a piece, and, at
  // 8000 Hz, four frames completed by one Feed of 8192. Rows are compared exactly, so the cuts
  // must not change even the rounding.
  for (const int piece : {1, 7, 333, whole.FftSize() - 1, whole.FftSize() + 1, 8192}) {
    SpectrumAnalyser pieces(GetParam().rate);
    EXPECT_EQ(RowsOf(pieces, samples, piece), expected) << "pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(EngineRates, AnalyserAtRate,
                         ::testing::Values(RateCase{8000, 2048}, RateCase{11025, 2048},
                                           RateCase{22050, 4096}, RateCase{44100, 8192}),
                         [](const auto& info) { return std::to_string(info.param.rate); });

TEST(SpectrumAnalyser, ResetDropsTheSamplesWaitingForAFrame) {
  SpectrumAnalyser analyser(8000);
  const auto tone = Tones({{1500.0, 10000.0}}, 8000, analyser.FftSize());
  const std::vector<float> noise(1000, 30000.0f);
  // 1000 samples are short of the 2048 in a frame, so no row is due and the callback can be empty.
  analyser.Feed(noise.data(), static_cast<int>(noise.size()), {});
  analyser.Reset();
  SpectrumAnalyser fresh(8000);
  // Without the Reset the first frame would be 1000 old samples followed by 1048 of the tone, and
  // its row would differ.
  EXPECT_EQ(RowsOf(analyser, tone, analyser.FftSize()), RowsOf(fresh, tone, fresh.FftSize()));
}

TEST(SpectrumAnalyser, SilenceAndBrokenSamplesReadAsTheFloor) {
  SpectrumAnalyser analyser(8000);
  std::vector<float> broken(analyser.FftSize(), 0.0f);
  // One NaN spreads through the transform into the other bins, so the whole row has to fall back
  // to the floor, not just one value.
  broken[100] = std::nanf("");
  const std::vector<std::vector<float>> frames{std::vector<float>(analyser.FftSize(), 0.0f),
                                               broken};
  for (const auto& frame : frames) {
    const auto rows = RowsOf(analyser, frame, analyser.FftSize());
    ASSERT_EQ(rows.size(), 1u);
    for (const float db : rows[0]) ASSERT_EQ(db, SpectrumAnalyser::kFloorDb);
  }
}

TEST(SpectrumAnalyser, FeedWithoutSamplesGivesNoRow) {
  SpectrumAnalyser analyser(8000);
  int rows = 0;
  const auto count = [&rows](const float*, int) { ++rows; };
  const std::vector<float> frame(analyser.FftSize(), 1.0f);
  analyser.Feed(nullptr, analyser.FftSize(), count);
  analyser.Feed(frame.data(), 0, count);
  analyser.Feed(frame.data(), -5, count);
  EXPECT_EQ(rows, 0);
}

TEST(SpectrumAnalyser, BinOfRoundsToTheNearestBinWithinTheRow) {
  const SpectrumAnalyser analyser(8000);
  const double bin = analyser.BinHz();
  struct Case {
    double hz;
    int bin;
  };
  // The last bin is 1024, at 4000 Hz, half the sample rate. Frequencies beyond either end stay on
  // the end bin and NaN gives bin 0, so the result can always index a row.
  for (const Case c : {Case{0.0, 0}, Case{-50.0, 0}, Case{10.4 * bin, 10}, Case{10.6 * bin, 11},
                       Case{4000.0, 1024}, Case{1e12, 1024}, Case{std::nan(""), 0}}) {
    EXPECT_EQ(analyser.BinOf(c.hz), c.bin) << c.hz;
  }
}

TEST(SpectrumAnalyser, RefusesARateThatIsNotPositive) {
  EXPECT_THROW(SpectrumAnalyser(0), std::invalid_argument);
  EXPECT_THROW(SpectrumAnalyser(-8000), std::invalid_argument);
}

}  // namespace
}  // namespace tarnvik
