/*
 * Draws a small CLIP lamp and turns a left click on it into the clicked signal. The click itself
 * leaves lit_ alone: the receiver decides, and calls SetLit(false) to put the lamp out.
 */
#include "monitor/clip_lamp.h"

#include <QMouseEvent>
#include <QPainter>

namespace tarnvik {

ClipLamp::ClipLamp(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("clipLamp"));
  setCursor(Qt::PointingHandCursor);
  setToolTip(tr("The mix clipped; click to clear"));
}

void ClipLamp::SetLit(bool lit) {
  // The monitor calls this for each block, so an unchanged state must not schedule a repaint.
  if (lit == lit_) return;
  lit_ = lit;
  update();
}

void ClipLamp::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(lit_ ? QColor(225, 30, 30) : QColor(60, 30, 30));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  QFont font = painter.font();
  font.setPixelSize(10);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(lit_ ? QColor(255, 255, 255) : QColor(120, 90, 90));
  painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("CLIP"));
}

void ClipLamp::mouseReleaseEvent(QMouseEvent* event) {
  // A release can arrive after the pointer was dragged off the lamp; checking the position lets
  // that drag cancel the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit clicked();
  }
  QWidget::mouseReleaseEvent(event);
}

}  // namespace tarnvik
