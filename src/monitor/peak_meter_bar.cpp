/*
 * Paints the peak level as a vertical bar with a hold tick and a dB scale beside it. MeterFraction
 * puts kMeterFloorDbfs at 0 and 0 dBFS at 1, and the scale labels use the same formula, so they
 * line up with the bar.
 */
#include "monitor/peak_meter_bar.h"

#include <QPainter>
#include <algorithm>

#include "monitor/peak_meter.h"

namespace tarnvik {

namespace {

constexpr int kBarWidth = 12;
constexpr double kScaleStepDb = 20.0;
// Past this the mix is near clipping and the bar turns from green to amber.
constexpr double kHotDbfs = -6.0;

}  // namespace

double MeterFraction(int peak) {
  // A level at half of kMeterFloorDbfs gives 0.5. Peaks above 32767 would pass 1, so the clamp
  // holds them at the top.
  return std::clamp(1.0 - DbfsOf(peak) / kMeterFloorDbfs, 0.0, 1.0);
}

PeakMeterBar::PeakMeterBar(const PeakMeter& meter, QWidget* parent)
    : QWidget(parent), meter_(meter) {
  setObjectName(QStringLiteral("peakMeter"));
}

void PeakMeterBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect bar(0, 0, std::min(kBarWidth, width()), height());
  painter.fillRect(bar, QColor(30, 34, 40));
  const auto yOf = [&bar](double fraction) {
    // In a bar 100 pixels high, 0.25 gives y = 75 and 25 filled rows. Fraction 0 gives the row
    // just below the bar, so silence fills nothing.
    return bar.bottom() + 1 - static_cast<int>(fraction * bar.height());
  };

  const double level = MeterFraction(meter_.Level());
  const int top = yOf(level);
  const bool hot = DbfsOf(meter_.Level()) > kHotDbfs;
  painter.fillRect(QRect(bar.left(), top, bar.width(), bar.bottom() + 1 - top),
                   hot ? QColor(240, 180, 40) : QColor(60, 200, 90));

  if (meter_.Hold() > 0) {
    // A hold too small to lift the tick by a pixel would fall below the bar; this keeps it on the
    // last row.
    const int hold = std::min(yOf(MeterFraction(meter_.Hold())), bar.bottom());
    painter.fillRect(QRect(bar.left(), hold, bar.width(), 2), QColor(255, 255, 255));
  }

  QFont font = painter.font();
  font.setPixelSize(9);
  painter.setFont(font);
  painter.setPen(QColor(170, 175, 185));
  const int textLeft = bar.right() + 4;
  for (double db = 0.0; db >= kMeterFloorDbfs; db -= kScaleStepDb) {
    // Moves the end labels inward, since their text is centred on y and would otherwise be cut in
    // half at the widget's edge.
    const int y = std::clamp(yOf(1.0 - db / kMeterFloorDbfs), 5, height() - 5);
    painter.drawText(QRect(textLeft, y - 6, width() - textLeft, 12),
                     Qt::AlignLeft | Qt::AlignVCenter, QString::number(static_cast<int>(db)));
  }
}

}  // namespace tarnvik
