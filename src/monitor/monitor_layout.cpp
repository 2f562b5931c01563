/*
 * Splits the monitor widget into rectangles from its size alone. A column at the right holds the
 * lamp and the meter; the rest is stacked as numbers, spectrum, waterfall and edges. Computed
 * widths and heights are floored at zero, so a tiny widget yields no negative ones.
 */
#include "monitor/monitor_layout.h"

#include <algorithm>

namespace tarnvik {

namespace {

constexpr int kMargin = 4;
constexpr int kTextRow = 13;
constexpr int kMeterColumn = 50;
constexpr int kLampHeight = 18;
constexpr double kSpectrumShare = 0.36;

}  // namespace

MonitorLayout MonitorLayoutFor(QSize size) {
  const int width = std::max(size.width(), 0);
  const int height = std::max(size.height(), 0);
  MonitorLayout layout;

  const int meterLeft = std::max(kMargin, width - kMeterColumn);
  layout.clipLamp = QRect(meterLeft, kMargin, std::max(0, width - meterLeft - kMargin),
                          kLampHeight);
  // QRect::bottom() is the last row inside the rectangle, hence the + 1 here and below to reach
  // the next free one.
  const int meterTop = layout.clipLamp.bottom() + 1 + kMargin;
  layout.meter = QRect(meterLeft, meterTop, layout.clipLamp.width(),
                       std::max(0, height - meterTop - kMargin));

  const int plotLeft = kMargin;
  const int plotWidth = std::max(0, meterLeft - 2 * kMargin - plotLeft);
  const int plotHeight = std::max(0, height - 2 * kTextRow - 2 * kMargin);
  // At 660 by 200, plotHeight is 200 - 26 - 8 = 166 and the spectrum gets 59 rows. The waterfall
  // takes the remaining 107, so truncation loses no row.
  const int spectrumHeight = static_cast<int>(plotHeight * kSpectrumShare);

  layout.numbers = QRect(plotLeft, kMargin, plotWidth, kTextRow);
  layout.spectrum = QRect(plotLeft, layout.numbers.bottom() + 1, plotWidth, spectrumHeight);
  layout.waterfall = QRect(plotLeft, layout.spectrum.bottom() + 1, plotWidth,
                           plotHeight - spectrumHeight);
  layout.edges = QRect(plotLeft, layout.waterfall.bottom() + 1, plotWidth, kTextRow);
  return layout;
}

}  // namespace tarnvik
