/*
 * Draws the parts of a spectrum display with the caller's QPainter: the dB trace over its grid,
 * the channel markers with their numbers and modes, and a text line with the band's two ends. Each
 * Paint function saves the painter first and restores it last, so its pen, font and clip do not
 * leak into the next. Markers are placed by the FrequencyAxis while the trace puts value x on
 * pixel column x, so the caller's columns must follow that same axis for the two to line up.
 */
#include "monitor/plot_painting.h"

#include <QFontMetrics>
#include <QPolygonF>
#include <QString>
#include <algorithm>
#include <cmath>
#include <optional>

#include "monitor/marker_labels.h"

namespace tarnvik {

namespace {

constexpr int kTextPixels = 10;
constexpr float kGridStepDb = 20.0f;
const QColor kTraceColour(150, 240, 150);
const QColor kGridColour(255, 255, 255, 28);
const QColor kMarkerColour(255, 170, 60);
const QColor kTextColour(200, 205, 215);

QFont SmallFont(const QPainter& painter) {
  QFont font = painter.font();
  font.setPixelSize(kTextPixels);
  return font;
}

// Linear from floor to ceiling, with levels outside clamped to the edges. In an area with top 0
// and height 120, 0 dB gives y 0, -60 dB gives 60 and -120 dB gives 120; the + 1 is needed because
// QRect::bottom() is top + height - 1.
double YOf(const QRect& area, float db) {
  const float t = std::clamp((db - kSpectrumFloorDb) / (kSpectrumCeilingDb - kSpectrumFloorDb),
                             0.0f, 1.0f);
  return area.bottom() + 1 - t * area.height();
}

}  // namespace

void PaintSpectrum(QPainter& painter, const QRect& area, const std::vector<float>& columnDb) {
  painter.save();
  painter.setClipRect(area);
  painter.setPen(kGridColour);
  // Starts a step below the ceiling and stops short of the floor, so the lines fall at -20, -40,
  // -60, -80 and -100 dB and none lies on an edge.
  for (float db = kSpectrumCeilingDb - kGridStepDb; db > kSpectrumFloorDb; db -= kGridStepDb) {
    const double y = YOf(area, db);
    painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
  }
  if (!columnDb.empty()) {
    QPolygonF trace;
    trace.reserve(static_cast<qsizetype>(columnDb.size()));
    // Values beyond the area's width are ignored; a shorter row ends the trace early.
    const int count = std::min(area.width(), static_cast<int>(columnDb.size()));
    for (int x = 0; x < count; ++x) {
      // NaN would bend the path off to nowhere.
      const float db = std::isnan(columnDb[x]) ? kSpectrumFloorDb : columnDb[x];
      trace << QPointF(area.left() + x + 0.5, YOf(area, db));
    }
    painter.setPen(QPen(kTraceColour, 1.0));
    painter.drawPolyline(trace);
  }
  painter.restore();
}

void PaintChannelMarkers(QPainter& painter, const QRect& numbers, const QRect& spectrum,
                         const FrequencyAxis& axis, const std::vector<ChannelMarker>& markers) {
  painter.save();
  painter.setFont(SmallFont(painter));
  const QFontMetrics metrics(painter.font());

  // A marker off the axis keeps an empty slot, so j still matches markers and the printed number j
  // + 1.
  std::vector<std::optional<int>> xs(markers.size());
  for (std::size_t j = 0; j < markers.size(); ++j) {
    if (axis.Shows(markers[j].hz)) xs[j] = axis.XOf(markers[j].hz);
  }
  const int step = MarkerLabelStep(xs, metrics.horizontalAdvance(QStringLiteral("16")) + 3);

  QColor room = kMarkerColour;
  room.setAlpha(34);
  for (std::size_t j = 0; j < xs.size(); ++j) {
    // Negated so that a NaN width is skipped as well.
    if (!xs[j] || !(markers[j].widthHz > 0.0)) continue;
    const int low = axis.XOf(markers[j].hz - markers[j].widthHz / 2.0);
    const int high = axis.XOf(markers[j].hz + markers[j].widthHz / 2.0);
    painter.fillRect(QRect(QPoint(low, spectrum.top()), QPoint(high, spectrum.bottom())).intersected(spectrum), room);
  }

  QColor faint = kMarkerColour;
  faint.setAlpha(70);
  for (std::size_t j = 0; j < xs.size(); ++j) {
    if (!xs[j]) continue;
    const int x = *xs[j];
    painter.setPen(faint);
    painter.drawLine(x, spectrum.top(), x, spectrum.bottom());
    painter.setPen(kMarkerColour);
    painter.drawLine(x, spectrum.top(), x, spectrum.top() + 3);
    // Ticks are drawn for every shown marker, numbers only for each step-th index: a step of 4
    // leaves 1, 5, 9 and 13.
    if (j % static_cast<std::size_t>(step) != 0) continue;
    const QString label = QString::number(j + 1);
    const int width = metrics.horizontalAdvance(label);
    // Centred on the tick but pushed inward at the ends; numbers must be at least as wide as the
    // label, or the clamp bounds would cross.
    const int left = std::clamp(x - width / 2, numbers.left(), numbers.right() + 1 - width);
    painter.drawText(QRect(left, numbers.top(), width, numbers.height()),
                     Qt::AlignCenter, label);
  }

  // A plan of one mode says it once, under the waterfall; a mixed one by the markers.
  if (CommonMode(markers).isEmpty()) {
    std::vector<int> widths;
    for (const ChannelMarker& m : markers) widths.push_back(metrics.horizontalAdvance(m.mode));
    // fits[j] has to be false for a marker without an x, as the loop below dereferences xs[j] on
    // its word alone.
    const std::vector<bool> fits = ModeLabelsThatFit(xs, widths, spectrum.left(), spectrum.right(), 4);
    painter.setPen(kMarkerColour);
    for (std::size_t j = 0; j < xs.size(); ++j) {
      if (!fits[j] || markers[j].mode.isEmpty()) continue;
      painter.drawText(QRect(*xs[j] - widths[j] / 2, spectrum.top() + 4, widths[j], metrics.height()),
                       Qt::AlignCenter, markers[j].mode);
    }
  }
  painter.restore();
}

// Compares each mode with the first. No markers, or only empty modes, also give an empty string,
// so PaintChannelMarkers still has to skip empty modes itself.
QString CommonMode(const std::vector<ChannelMarker>& markers) {
  if (markers.empty()) return {};
  for (const ChannelMarker& m : markers) {
    if (m.mode != markers.front().mode) return {};
  }
  return markers.front().mode;
}

void PaintBandEdges(QPainter& painter, const QRect& edges, const DisplayBand& band, const QString& mode) {
  painter.save();
  painter.setFont(SmallFont(painter));
  painter.setPen(kTextColour);
  const auto text = [](double hz) { return QStringLiteral("%1 Hz").arg(std::lround(hz)); };
  painter.drawText(edges, Qt::AlignLeft | Qt::AlignVCenter, text(band.lowHz));
  painter.drawText(edges, Qt::AlignRight | Qt::AlignVCenter, text(band.highHz));
  if (!mode.isEmpty()) painter.drawText(edges, Qt::AlignHCenter | Qt::AlignVCenter, mode);
  painter.restore();
}

}  // namespace tarnvik
