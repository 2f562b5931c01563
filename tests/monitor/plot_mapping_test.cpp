// How rows, markers and levels map onto pixels, without a widget.
#include <gtest/gtest.h>

#include <QColor>
#include <QRect>
#include <cmath>
#include <optional>
#include <vector>

#include "monitor/colour_map.h"
#include "monitor/column_reducer.h"
#include "monitor/frequency_axis.h"
#include "monitor/marker_labels.h"
#include "monitor/monitor_layout.h"
#include "monitor/peak_meter_bar.h"
#include "monitor/waterfall_image.h"

namespace tarnvik {
namespace {

TEST(FrequencyAxis, SpansTheBandOverThePixels) {
  // The band's ends sit on the centres of the first and last pixel, so 171 pixels make 170 steps:
  // 1700 Hz / 170 = 10 Hz. 1504 Hz is 60.4 steps from the left, which rounds to 60 and lands on
  // pixel 10 + 60 = 70.
  const FrequencyAxis axis{{900.0, 2600.0}, 10, 171};  // 10 Hz a pixel
  EXPECT_EQ(axis.XOf(900.0), 10);
  EXPECT_EQ(axis.XOf(2600.0), 180);
  EXPECT_EQ(axis.XOf(1504.0), 70);
  // Off-band frequencies land exactly one pixel outside the axis, however far away they are. 899
  // Hz is only 0.1 pixel out and plain rounding would put it on pixel 10, inside the band; 1e12 Hz
  // would overflow an int if it were converted before the clamp.
  EXPECT_EQ(axis.XOf(899.0), 9);
  EXPECT_EQ(axis.XOf(-4e9), 9);
  EXPECT_EQ(axis.XOf(2601.0), 181);
  EXPECT_EQ(axis.XOf(1e12), 181);
  EXPECT_DOUBLE_EQ(axis.HzAt(70), 1500.0);
  EXPECT_TRUE(axis.Shows(900.0));
  EXPECT_FALSE(axis.Shows(2600.5));
}

TEST(FrequencyAxis, DegenerateBandOrWidthStaysAtTheLeft) {
  // An empty band or a zero width leaves no scale to divide by, so the left pixel is the answer.
  EXPECT_EQ((FrequencyAxis{{0.0, 0.0}, 5, 100}).XOf(10.0), 5);
  EXPECT_EQ((FrequencyAxis{{0.0, 4000.0}, 5, 0}).XOf(10.0), 5);
}

TEST(ColumnReducer, KeepsTheLoudestBinOfEachColumn) {
  struct Case {
    const char* name;
    FrequencyAxis axis;
    double binHz;
  };
  // The first case has about 40.4 Hz a column, so some ten bins compete for each one. The second
  // has about 0.5 Hz a column, so one bin has to fill about eleven columns and none may be left
  // without a value.
  const Case cases[] = {
      {"columns wider than bins", {{0.0, 4000.0}, 0, 100}, 3.90625},
      {"columns narrower than bins", {{1400.0, 1600.0}, 0, 400}, 5.383},
  };
  for (const Case& c : cases) {
    const int bins = 2049;
    ColumnReducer reducer;
    reducer.Configure(c.axis, c.binHz, bins);
    ASSERT_EQ(reducer.Columns(), c.axis.width) << c.name;

    std::vector<float> row(bins, -100.0f);
    // The tone is put on a whole bin: 1500 / 3.90625 is exactly 384, while 1500 / 5.383 = 278.66
    // becomes bin 279 at about 1501.9 Hz. The column is therefore looked up from the bin's own
    // frequency, not from 1500.
    const int loud = static_cast<int>(std::lround(1500.0 / c.binHz));
    row[loud] = -10.0f;
    std::vector<float> columns;
    reducer.Reduce(row.data(), bins, -140.0f, columns);
    ASSERT_EQ(static_cast<int>(columns.size()), c.axis.width) << c.name;
    const int at = c.axis.XOf(loud * c.binHz);
    EXPECT_EQ(columns[at], -10.0f) << c.name;
    // With the wide columns 1450 Hz is column 36, right beside the loud bin's column 37, so this
    // also shows that the peak does not spill over.
    EXPECT_EQ(columns[c.axis.XOf(1450.0)], -100.0f) << c.name;
  }
}

TEST(ColumnReducer, ShortRowsReadAsTheFloor) {
  ColumnReducer reducer;
  reducer.Configure({{0.0, 4000.0}, 0, 50}, 3.90625, 1025);
  // Ten bins reach only to about 35 Hz, inside the first column of some 82 Hz. The reducer was set
  // up for 1025 bins, so the last column asks for bins the row does not have.
  const std::vector<float> row(10, -30.0f);
  std::vector<float> columns;
  reducer.Reduce(row.data(), static_cast<int>(row.size()), -140.0f, columns);
  ASSERT_EQ(columns.size(), 50u);
  EXPECT_EQ(columns.front(), -30.0f);
  EXPECT_EQ(columns.back(), -140.0f);
}

TEST(MarkerLabelStep, NumbersEveryOtherWhenCrowded) {
  // Markers at 0, gap, 2 * gap and so on, so the gap alone decides how many labels must be
  // skipped.
  const auto evenly = [](int gap, int count = 16) {
    std::vector<std::optional<int>> xs;
    for (int j = 0; j < count; ++j) xs.push_back(j * gap);
    return xs;
  };
  struct Case {
    const char* name;
    std::vector<std::optional<int>> xs;
    int step;
  };
  std::vector<std::optional<int>> partly = evenly(8);
  for (int j = 1; j < 16; j += 2) partly[j] = std::nullopt;
  // A label needs 14 pixels. At a gap of 10 every second marker leaves 20, and at a gap of 4 a
  // step of 3 leaves 12, too few, so the step is 4. With no gap at all the step equals the 16
  // markers, which leaves one label. Taking out every other marker of a gap of 8 leaves 16, so no
  // label is skipped.
  const Case cases[] = {
      {"roomy", evenly(34), 1},
      {"just fits", evenly(14), 1},
      {"crowded", evenly(10), 2},
      {"very crowded", evenly(4), 4},
      {"all on one tone", evenly(0), 16},
      {"off-band markers leave room", partly, 1},
      {"none", {}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(MarkerLabelStep(c.xs, 14), c.step) << c.name;
}

// A mixed plan writes modes by the markers, from the left, where a label has room.
TEST(ModeLabelsThatFit, FromTheLeftWhereThereIsRoom) {
  using Xs = std::vector<std::optional<int>>;
  struct Case {
    const char* name;
    Xs xs;
    std::vector<int> widths;
    std::vector<bool> fits;
  };
  // The numbers work out for labels centred on their markers. In the crowded case the first covers
  // 5 to 35 and the second would start at 30, so it is dropped; the third starts at 55 and fits
  // because a dropped label takes no room. In the case by position the marker at 90 comes first in
  // the list but must not block the one at 20.
  const Case cases[] = {
      {"roomy", {20, 60, 100}, {30, 30, 30}, {true, true, true}},
      {"every other when crowded", {20, 45, 70, 95}, {30, 30, 30, 30}, {true, false, true, false}},
      {"a long one takes its neighbour's room", {20, 50, 90}, {30, 50, 30}, {true, false, true}},
      {"by position, not by number", {90, 20, 50}, {30, 30, 30}, {true, true, false}},
      {"cut at the edges", {5, 60, 198}, {30, 30, 30}, {false, true, false}},
      {"off-band markers get none", {20, std::nullopt, 60}, {30, 30, 30}, {true, false, true}},
      {"none", {}, {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ModeLabelsThatFit(c.xs, c.widths, 0, 200, 4), c.fits) << c.name;
}

TEST(WaterfallColour, RunsFromDarkBlueToWhite) {
  const QColor floor = QColor::fromRgb(WaterfallColour(kWaterfallFloorDb));
  EXPECT_LT(floor.lightness(), 40);
  EXPECT_GT(floor.blue(), floor.red());
  EXPECT_EQ(WaterfallColour(kWaterfallCeilingDb), qRgb(255, 255, 255));
  EXPECT_EQ(WaterfallColour(-500.0f), WaterfallColour(kWaterfallFloorDb));
  EXPECT_EQ(WaterfallColour(20.0f), WaterfallColour(kWaterfallCeilingDb));
  // NaN compares false with everything, so a clamp made of comparisons alone could let it through;
  // it has to read as the floor.
  EXPECT_EQ(WaterfallColour(std::nanf("")), WaterfallColour(kWaterfallFloorDb));

  // Brightness must never fall as the level rises, or a louder signal could look weaker. Starting
  // at -1 lets even a black floor pass the first comparison.
  int previous = -1;
  for (float db = kWaterfallFloorDb; db <= kWaterfallCeilingDb; db += 1.0f) {
    const QRgb c = WaterfallColour(db);
    // The usual 0.299, 0.587 and 0.114 luma weights times 1000, so the comparison is exact in
    // integers.
    const int luma = 299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c);
    ASSERT_GE(luma, previous) << db;
    previous = luma;
  }
}

TEST(WaterfallImage, NewestRowOnTopOlderRowsMoveDown) {
  WaterfallImage image;
  image.Resize(QSize(4, 3));
  const QRgb dark = WaterfallColour(kWaterfallFloorDb);
  const QRgb bright = WaterfallColour(kWaterfallCeilingDb);
  for (int y = 0; y < 3; ++y) ASSERT_EQ(image.Image().pixel(0, y), dark);

  image.AddRow({0.0f, 0.0f});  // the two missing columns read as the floor
  EXPECT_EQ(image.Image().pixel(0, 0), bright);
  EXPECT_EQ(image.Image().pixel(3, 0), dark);
  image.AddRow({-200.0f, -200.0f, -200.0f, -200.0f});
  EXPECT_EQ(image.Image().pixel(0, 0), dark);
  EXPECT_EQ(image.Image().pixel(0, 1), bright);
  // An empty row still scrolls the picture: the first moves the bright row to the bottom line, the
  // second pushes it out.
  image.AddRow({});
  image.AddRow({});
  EXPECT_EQ(image.Image().pixel(0, 2), dark);  // scrolled off the bottom

  // Puts something bright on top first, so that Clear has a visible effect.
  image.AddRow({0.0f});
  image.Clear();
  EXPECT_EQ(image.Image().pixel(0, 0), dark);
}

TEST(WaterfallImage, EmptySizeHasNoPicture) {
  WaterfallImage image;
  image.Resize(QSize(0, 10));
  // Adding a row must be harmless while there is no picture to draw it into.
  image.AddRow({0.0f});
  EXPECT_TRUE(image.Image().isNull());
}

TEST(MeterFraction, ReadsDbfsOverTheBar) {
  struct Case {
    int peak;
    double fraction;
  };
  // The bar is linear in dB from -60 to 0 dBFS: 1036 is -30 dBFS, hence half. 32 is about -60.2
  // dBFS and stays at the empty end, and peaks above full scale stay at the full end.
  for (const Case c : {Case{0, 0.0}, Case{32, 0.0}, Case{1036, 0.5}, Case{32767, 1.0},
                       Case{60000, 1.0}}) {
    EXPECT_NEAR(MeterFraction(c.peak), c.fraction, 0.001) << c.peak;
  }
}

TEST(MonitorLayout, PartsStayApartAndInsideAtEveryWidth) {
  for (const QSize size : {QSize(400, 180), QSize(660, 200), QSize(700, 220), QSize(1200, 200)}) {
    const MonitorLayout layout = MonitorLayoutFor(size);
    const QRect widget(QPoint(0, 0), size);
    for (const QRect& part : {layout.numbers, layout.spectrum, layout.waterfall, layout.edges,
                              layout.clipLamp, layout.meter}) {
      EXPECT_FALSE(part.isEmpty()) << size.width();
      EXPECT_TRUE(widget.contains(part)) << size.width();
    }
    // QRect's bottom() and right() are the last row and column inside the rectangle, so a strict
    // less-than means no shared pixel, though parts may touch.
    EXPECT_LT(layout.numbers.bottom(), layout.spectrum.top());
    EXPECT_LT(layout.spectrum.bottom(), layout.waterfall.top());
    EXPECT_LT(layout.waterfall.bottom(), layout.edges.top());
    // Spectrum and waterfall share their left edge and width so that a frequency stands in the
    // same column in both.
    EXPECT_EQ(layout.spectrum.left(), layout.waterfall.left());
    EXPECT_EQ(layout.spectrum.width(), layout.waterfall.width());
    EXPECT_LT(layout.spectrum.right(), layout.clipLamp.left());
    EXPECT_LT(layout.clipLamp.bottom(), layout.meter.top());
    EXPECT_GT(layout.spectrum.width(), size.width() * 3 / 4);
    EXPECT_GE(layout.waterfall.height(), 90);
  }
}

TEST(MonitorLayout, TinySizesGiveNoNegativeParts) {
  // Margins taken from a size this small could go below zero; each part must then shrink to
  // nothing instead of turning inside out.
  for (const QSize size : {QSize(0, 0), QSize(30, 10), QSize(-5, -5)}) {
    const MonitorLayout layout = MonitorLayoutFor(size);
    for (const QRect& part : {layout.numbers, layout.spectrum, layout.waterfall, layout.edges,
                              layout.clipLamp, layout.meter}) {
      EXPECT_GE(part.width(), 0);
      EXPECT_GE(part.height(), 0);
    }
  }
}

}  // namespace
}  // namespace tarnvik
