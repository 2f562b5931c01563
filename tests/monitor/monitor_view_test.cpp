// The monitor strip on Qt's offscreen platform, fed as the window feeds it.
#include "monitor/monitor_view.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <limits>

#include "monitor/clip_lamp.h"
#include "monitor/colour_map.h"
#include "monitor/monitor_layout.h"
#include "monitor/plot_painting.h"
#include "tones.h"

namespace tarnvik {
namespace {

using testing::Tones;

// Samples per block: four frames of 2048 at 8000 Hz, one of 8192 at 44100 Hz. The row counts below
// rest on this.
constexpr int kBlock = 8192;

// Gives each test a shown view at its preferred size and a way to feed it. fed_ counts the samples
// generated so far and runs on across Configure, so the tone keeps its phase from block to block.
class MonitorViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_.resize(view_.sizeHint());
    view_.show();
  }

  // A block of a 1500 Hz tone that continues the previous ones.
  void AddToneBlocks(int blocks, int rate, int count = kBlock, int peak = 10000,
                     bool clipped = false) {
    for (int b = 0; b < blocks; ++b) {
      // The samples are the same whatever peak and clipped say: those two go to the view as given,
      // so a test can report a clip without producing one.
      const auto samples = Tones({{1500.0, 10000.0}}, rate, count, fed_);
      fed_ += count;
      view_.AddBlock(samples.data(), count, peak, clipped);
    }
  }

  ClipLamp* Lamp() { return view_.findChild<ClipLamp*>(QStringLiteral("clipLamp")); }

  MonitorView view_;
  long fed_ = 0;
};

TEST_F(MonitorViewTest, StartsIdleAndSized) {
  EXPECT_EQ(view_.objectName(), QStringLiteral("monitor"));
  EXPECT_GE(view_.sizeHint().width(), 620);
  EXPECT_LE(view_.sizeHint().width(), 700);
  EXPECT_GE(view_.sizeHint().height(), 180);
  EXPECT_LE(view_.sizeHint().height(), 220);
  EXPECT_EQ(view_.Analyser(), nullptr);
  EXPECT_EQ(view_.RowsReceived(), 0);
  EXPECT_TRUE(view_.LatestRow().empty());
  ASSERT_NE(Lamp(), nullptr);
  EXPECT_FALSE(Lamp()->Lit());
}

struct RateCase {
  int rate;
  int rowsPerBlock;
};

class MonitorViewAtRate : public MonitorViewTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(MonitorViewAtRate, EachBlockAddsItsRowsWithTheToneAtItsBin) {
  const int rate = GetParam().rate;
  view_.Configure(rate, 1000, 100);
  ASSERT_NE(view_.Analyser(), nullptr);
  EXPECT_EQ(view_.Analyser()->SampleRate(), rate);
  for (int block = 1; block <= 3; ++block) {
    AddToneBlocks(1, rate);
    EXPECT_EQ(view_.RowsReceived(), block * GetParam().rowsPerBlock);
  }
  ASSERT_EQ(static_cast<int>(view_.LatestRow().size()), view_.Analyser()->Bins());
  const auto& row = view_.LatestRow();
  // The strongest bin of the last row has to be the one the analyser gives for 1500 Hz, so bins
  // and frequencies agree at each tested rate.
  EXPECT_EQ(std::max_element(row.begin(), row.end()) - row.begin(),
            view_.Analyser()->BinOf(1500.0));
  EXPECT_EQ(view_.Meter().Level(), 10000);
}

INSTANTIATE_TEST_SUITE_P(EngineRates, MonitorViewAtRate,
                         ::testing::Values(RateCase{8000, 4}, RateCase{11025, 4},
                                           RateCase{22050, 2}, RateCase{44100, 1}),
                         [](const auto& info) { return std::to_string(info.param.rate); });

// A frame at 8000 Hz takes 2048 samples and shares none with the next. 3000 samples make one row
// and leave 952; 3000 more leave 1904; 2191 more make 4095, one row and 2047 left over, and a
// single sample completes the fourth.
TEST_F(MonitorViewTest, OddBlocksCarryTheirLeftoverIntoTheNextRow) {
  view_.Configure(8000, 1000, 100);
  AddToneBlocks(1, 8000, 3000);
  EXPECT_EQ(view_.RowsReceived(), 1);
  AddToneBlocks(1, 8000, 3000);
  EXPECT_EQ(view_.RowsReceived(), 2);
  AddToneBlocks(1, 8000, 2191);
  EXPECT_EQ(view_.RowsReceived(), 3);
  AddToneBlocks(1, 8000, 1);
  EXPECT_EQ(view_.RowsReceived(), 4);
}

TEST_F(MonitorViewTest, MarkersFollowTheirChannelsAcrossTheStrip) {
  struct Case {
    const char* name;
    int rate;
    std::int32_t spacing;
    int width;
  };
  const Case cases[] = {
      {"ascending", 8000, 100, 660},
      {"ascending narrow", 44100, 100, 400},
      {"descending", 8000, -20, 660},
  };
  for (const Case& c : cases) {
    view_.resize(c.width, view_.height());
    view_.Configure(c.rate, 1000, c.spacing);
    const auto& markers = view_.Markers();
    ASSERT_EQ(markers.size(), 16u) << c.name;
    EXPECT_EQ(markers[0], 1000.0);
    EXPECT_EQ(markers[15], 1000.0 + 15 * c.spacing);
    // QRect::right() is the last column inside the rectangle, so the band's upper edge has to fall
    // on a pixel within the waterfall.
    const QRect waterfall = MonitorLayoutFor(view_.size()).waterfall;
    for (std::size_t j = 0; j < markers.size(); ++j) {
      const int x = view_.XOf(markers[j]);
      EXPECT_GE(x, waterfall.left()) << c.name << " channel " << j + 1;
      EXPECT_LE(x, waterfall.right()) << c.name << " channel " << j + 1;
      if (j == 0) continue;
      const int previous = view_.XOf(markers[j - 1]);
      // The comparison is strict: neighbouring channels may not share a pixel column, even at a
      // width of 400.
      if (c.spacing > 0) {
        EXPECT_GT(x, previous) << c.name << " channel " << j + 1;
      } else {
        EXPECT_LT(x, previous) << c.name << " channel " << j + 1;
      }
    }
    EXPECT_EQ(view_.XOf(view_.Band().lowHz), waterfall.left()) << c.name;
    EXPECT_EQ(view_.XOf(view_.Band().highHz), waterfall.right()) << c.name;
  }
}

TEST_F(MonitorViewTest, ConfigureStartsAfreshAndPlansOnlyForANewRate) {
  view_.Configure(8000, 1000, 100);
  const SpectrumAnalyser* first = view_.Analyser();
  AddToneBlocks(2, 8000, kBlock, 40000, true);
  AddToneBlocks(1, 8000, 1000);  // leaves samples waiting for a frame

  // At the same rate the analyser object is kept, while rows, meter, latch and waiting samples go.
  // The new band is 1500 - 50 to 2250 + 50.
  view_.Configure(8000, 1500, 50);
  EXPECT_EQ(view_.Analyser(), first);
  EXPECT_EQ(view_.RowsReceived(), 0);
  EXPECT_TRUE(view_.LatestRow().empty());
  EXPECT_EQ(view_.Meter().Level(), 0);
  EXPECT_EQ(view_.Meter().Hold(), 0);
  EXPECT_FALSE(view_.Meter().ClipLatched());
  EXPECT_EQ(view_.Meter().ClippedBlocks(), 0);
  EXPECT_FALSE(Lamp()->Lit());
  EXPECT_EQ(view_.Markers().front(), 1500.0);
  EXPECT_DOUBLE_EQ(view_.Band().lowHz, 1450.0);
  EXPECT_DOUBLE_EQ(view_.Band().highHz, 2300.0);
  // 2047 is one short of a frame; with the 1000 samples left waiting above it would have made a
  // row.
  AddToneBlocks(1, 8000, 2047);
  EXPECT_EQ(view_.RowsReceived(), 0);  // the old leftover was dropped

  view_.Configure(44100, 1000, 100);
  ASSERT_NE(view_.Analyser(), nullptr);
  // A new analyser could lie at the old address, so the frame length shows the change and not the
  // pointer. first may no longer be valid here.
  EXPECT_EQ(view_.Analyser()->FftSize(), 8192);
}

TEST_F(MonitorViewTest, ClearKeepsTheConfiguration) {
  view_.Configure(22050, 1000, 100);
  AddToneBlocks(2, 22050);
  // Clear drops the rows and the meter level; the analyser, its rate and the markers outlive it.
  view_.Clear();
  EXPECT_EQ(view_.RowsReceived(), 0);
  EXPECT_TRUE(view_.LatestRow().empty());
  EXPECT_EQ(view_.Meter().Level(), 0);
  ASSERT_NE(view_.Analyser(), nullptr);
  EXPECT_EQ(view_.Analyser()->SampleRate(), 22050);
  EXPECT_EQ(view_.Markers().size(), 16u);
}

// After Stop nothing may look as if it were still on the air; a clip not yet seen stays.
TEST_F(MonitorViewTest, OffAirEmptiesThePictureAndTheMeterButKeepsAClip) {
  view_.Configure(8000, 1000, 100);
  AddToneBlocks(2, 8000, kBlock, 36000, true);
  ASSERT_GT(view_.Meter().Level(), 0);
  view_.ShowOffAir();
  EXPECT_TRUE(view_.LatestRow().empty());
  EXPECT_EQ(view_.Meter().Level(), 0);
  EXPECT_TRUE(view_.Meter().ClipLatched());
  EXPECT_TRUE(Lamp()->Lit());
  const QImage picture = view_.grab().toImage();
  const QRect waterfall = MonitorLayoutFor(view_.size()).waterfall;
  // The loop looks down the tone's column, where the two blocks had left their rows; the floor
  // colour there means they are gone.
  const QRgb floor = WaterfallColour(kWaterfallFloorDb);
  for (int y = waterfall.top(); y < waterfall.bottom(); y += 5) {
    EXPECT_EQ(picture.pixel(view_.XOf(1500.0), y), floor) << y;
  }
  EXPECT_EQ(view_.Markers().size(), 16u);
}

TEST_F(MonitorViewTest, ClickingTheLampClearsTheLatch) {
  view_.Configure(8000, 1000, 100);
  AddToneBlocks(1, 8000, kBlock, 36000, true);
  // An unclipped block follows, so it is the latch that keeps the lamp lit and not the latest
  // block.
  AddToneBlocks(1, 8000, kBlock, 12000, false);
  ASSERT_TRUE(view_.Meter().ClipLatched());
  ASSERT_TRUE(Lamp()->Lit());
  EXPECT_TRUE(view_.rect().contains(Lamp()->geometry()));

  // The right button leaves the latch alone and the left one clears it. The count of clipped
  // blocks stays at 1 after the click; Configure is what sets it back to 0.
  QTest::mouseClick(Lamp(), Qt::RightButton);
  EXPECT_TRUE(view_.Meter().ClipLatched());
  QTest::mouseClick(Lamp(), Qt::LeftButton);
  EXPECT_FALSE(view_.Meter().ClipLatched());
  EXPECT_FALSE(Lamp()->Lit());
  EXPECT_EQ(view_.Meter().ClippedBlocks(), 1);

  AddToneBlocks(1, 8000, kBlock, 34000, true);
  EXPECT_TRUE(Lamp()->Lit());
}

TEST_F(MonitorViewTest, PictureShowsTheToneOnTopOfTheWaterfall) {
  view_.Configure(8000, 1000, 100);
  AddToneBlocks(3, 8000);
  const QImage picture = view_.grab().toImage();
  ASSERT_EQ(picture.size(), view_.size());

  QSet<QRgb> colours;
  for (int y = 0; y < picture.height(); y += 3) {
    for (int x = 0; x < picture.width(); x += 3) colours.insert(picture.pixel(x, y));
  }
  EXPECT_GT(colours.size(), 8);

  // The newest row is drawn at the top. The columns at 1200 and 2000 Hz are 300 and 500 Hz away
  // from the tone and have to stay at the floor.
  const int top = MonitorLayoutFor(view_.size()).waterfall.top();
  const QRgb floor = WaterfallColour(kWaterfallFloorDb);
  EXPECT_NE(picture.pixel(view_.XOf(1500.0), top), floor);
  EXPECT_EQ(picture.pixel(view_.XOf(1200.0), top), floor);
  EXPECT_EQ(picture.pixel(view_.XOf(2000.0), top), floor);
}

TEST_F(MonitorViewTest, SilenceAfterTheToneScrollsItDown) {
  view_.Configure(8000, 1000, 100);
  AddToneBlocks(1, 8000);
  const std::vector<float> silence(kBlock, 0.0f);
  view_.AddBlock(silence.data(), kBlock, 0, false);
  const QImage picture = view_.grab().toImage();
  // A row takes one pixel and a block at 8000 Hz brings four. The silent rows fill top to top + 3
  // and push the tone's four down to top + 4 through top + 7.
  const int top = MonitorLayoutFor(view_.size()).waterfall.top();
  const int x = view_.XOf(1500.0);
  const QRgb floor = WaterfallColour(kWaterfallFloorDb);
  EXPECT_EQ(picture.pixel(x, top), floor);
  EXPECT_EQ(picture.pixel(x, top + 3), floor);
  EXPECT_NE(picture.pixel(x, top + 4), floor);
  EXPECT_NE(picture.pixel(x, top + 7), floor);
}

// Each channel at its own tone with the room its mode takes; a change during the run
// moves the markers and starts the picture afresh only when the band has to change.
TEST_F(MonitorViewTest, APlanMarksEachChannelWithItsWidthAndFollowsItsChanges) {
  // The lower edge comes from the spacing, 1000 - 100 = 900, as BPSK31's half width is only 30.
  // The upper one comes from the width: 2000 + 120 = 2120 lies beyond 2000 + 100.
  std::vector<ChannelMarker> plan = {{1000, 60, "BPSK31"}, {1500, 120, "QPSK63"}, {2000, 240, "BPSK125"}};
  view_.Configure(8000, plan, 100);
  EXPECT_EQ(view_.Markers(), (std::vector<double>{1000, 1500, 2000}));
  EXPECT_EQ(view_.ChannelMarkers()[2].mode, "BPSK125");
  EXPECT_DOUBLE_EQ(view_.Band().lowHz, 900.0);
  EXPECT_DOUBLE_EQ(view_.Band().highHz, 2120.0);
  AddToneBlocks(2, 8000);
  const int rows = view_.RowsReceived();
  QImage picture = view_.grab().toImage();
  const MonitorLayout layout = MonitorLayoutFor(view_.size());
  const int y = layout.spectrum.top() + 1;  // above the grid and the mode labels
  // 1250 Hz lies between two signals, one ending at 1030 and the next starting at 1440, so its
  // colour serves as the unshaded background for the checks below.
  const QRgb empty = picture.pixel(view_.XOf(1250.0), y);
  EXPECT_NE(picture.pixel(view_.XOf(2100.0), y), empty) << "inside BPSK125's 240 Hz";
  EXPECT_NE(picture.pixel(view_.XOf(1550.0), y), empty) << "inside QPSK63's 120 Hz";
  EXPECT_EQ(picture.pixel(view_.XOf(1050.0), y), empty) << "outside BPSK31's 60 Hz";
  EXPECT_EQ(CommonMode(plan), "");
  EXPECT_EQ(CommonMode({{1000, 60, "CW"}, {1100, 60, "CW"}}), "CW");

  const QRgb floor = WaterfallColour(kWaterfallFloorDb);
  const int top = layout.waterfall.top();
  // A new mode with the same tone and width leaves the band at 900..2120, so the rows and the
  // picture must survive.
  plan[0].mode = "QPSK31";
  view_.ShowMarkers(plan);
  EXPECT_EQ(view_.RowsReceived(), rows);
  EXPECT_NE(view_.grab().toImage().pixel(view_.XOf(1500.0), top), floor) << "the same band: the picture stays";
  EXPECT_EQ(view_.ChannelMarkers()[0].mode, "QPSK31");

  // The upper edge moves to 2500 + 120 = 2620. Rows drawn to the old scale would no longer line up
  // with the markers, so the waterfall is empty until the next block.
  plan[2] = {2500, 240, "BPSK125"};
  view_.ShowMarkers(plan);
  EXPECT_DOUBLE_EQ(view_.Band().highHz, 2620.0);
  EXPECT_EQ(view_.Markers()[2], 2500.0);
  EXPECT_EQ(view_.grab().toImage().pixel(view_.XOf(1500.0), top), floor) << "another band: afresh";
  AddToneBlocks(1, 8000);
  EXPECT_NE(view_.grab().toImage().pixel(view_.XOf(1500.0), top), floor);
}

TEST_F(MonitorViewTest, SurvivesOddUseAndSizes) {
  const auto tone = Tones({{1500.0, 10000.0}}, 8000, kBlock);
  // Without an analyser the block makes no row, but the meter still takes the clip.
  view_.AddBlock(tone.data(), kBlock, 10000, true);  // before any Configure
  EXPECT_EQ(view_.RowsReceived(), 0);
  EXPECT_TRUE(view_.Meter().ClipLatched());

  // A rate of 0 leaves the view without an analyser, and it must still accept blocks, even an
  // empty one with a null pointer.
  view_.Configure(0, 1000, 100);
  EXPECT_EQ(view_.Analyser(), nullptr);
  view_.AddBlock(tone.data(), kBlock, 10000, false);
  view_.AddBlock(nullptr, 0, 0, false);

  // This spacing has no positive counterpart in 32 bits, so taking its absolute value as an int32
  // would overflow.
  view_.Configure(8000, 1000, std::numeric_limits<std::int32_t>::min());
  view_.AddBlock(tone.data(), kBlock, 10000, false);
  for (const QSize size : {QSize(400, 180), QSize(150, 60), QSize(1, 1), QSize(700, 220)}) {
    view_.resize(size);
    view_.AddBlock(tone.data(), kBlock, 10000, false);
    EXPECT_FALSE(view_.grab().isNull()) << size.width();
  }
  // Counted since the last Configure: one block before the loop and four in it, at four rows each.
  // Resizing, even to 1x1, neither resets the count nor loses a row.
  EXPECT_EQ(view_.RowsReceived(), 20);
}

}  // namespace
}  // namespace tarnvik
