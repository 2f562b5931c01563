#include "window/status_icons.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmapCache>

#include "signal/channel_values.h"

namespace tarnvik {
namespace {

constexpr int kIconSize = 32;

struct Look {
  const char* word;
  QColor text;
  QColor band;
};

// The colours are those of the sixteen-colour palette the pictures were made in.
Look LookOf(int status) {
  switch (status) {
    case STATUS_ON: return {"Idle", Qt::blue, Qt::yellow};
    // Black on green: red on green is hard to read, and for some not at all.
    case STATUS_FILE: return {"Data", Qt::black, Qt::green};
    case STATUS_ID: return {"ID", Qt::darkBlue, Qt::cyan};
    default: return {"OFF", Qt::white, Qt::black};
  }
}

// The largest bold font, at most maxPixels high, in which text fits the box.
QFont FittingFont(const QString& text, const QSize& box, int maxPixels) {
  QFont font;
  font.setBold(true);
  for (int pixels = maxPixels; pixels > 4; --pixels) {
    font.setPixelSize(pixels);
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(text) <= box.width() && metrics.height() <= box.height() + 2) return font;
  }
  return font;
}

void DrawWord(QPainter& painter, const QRect& box, const QString& word, int maxPixels) {
  painter.save();
  painter.setClipRect(box);
  painter.setFont(FittingFont(word, box.size() - QSize(2, 0), maxPixels));
  painter.drawText(box, Qt::AlignCenter, word);
  painter.restore();
}

QPixmap DrawStatus(int status) {
  const Look look = LookOf(status);
  QPixmap pixmap(kIconSize, kIconSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  const QRect band(0, 0, kIconSize, kIconSize / 2);
  painter.fillRect(band, look.band);
  painter.setPen(look.text);
  DrawWord(painter, band, QString::fromLatin1(look.word), 13);
  return pixmap;
}

QPixmap DrawMain(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  const int frame = qMax(1, size / 16);
  painter.fillRect(pixmap.rect(), QColor(0, 0, 128));
  const QRect inside = pixmap.rect().adjusted(frame, frame, -frame, -frame);
  painter.fillRect(inside, Qt::white);
  const int half = inside.height() / 2;
  painter.setPen(Qt::black);
  DrawWord(painter, QRect(inside.left(), inside.top(), inside.width(), half), "PSK", half);
  painter.setPen(Qt::red);
  DrawWord(painter, QRect(inside.left(), inside.top() + half, inside.width(), inside.height() - half), "31", half);
  return pixmap;
}

// The application's pixmap cache, not statics: pixmaps must not outlive the application.
template <typename Draw>
QPixmap Cached(const QString& key, Draw draw) {
  QPixmap pixmap;
  if (!QPixmapCache::find(key, &pixmap)) {
    pixmap = draw();
    QPixmapCache::insert(key, pixmap);
  }
  return pixmap;
}

}  // namespace

QPixmap StatusIconPixmap(int status) {
  return Cached(QStringLiteral("tarnvik-status-%1").arg(status), [status] { return DrawStatus(status); });
}

QPixmap MainIconPixmap(int size) { return DrawMain(size); }

QIcon MainIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64})
    icon.addPixmap(Cached(QStringLiteral("tarnvik-main-%1").arg(size), [size] { return DrawMain(size); }));
  return icon;
}

}  // namespace tarnvik
