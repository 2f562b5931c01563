/*
 * Keeps a scrolling picture of dB rows: AddRow shifts the image down one scanline, which drops the
 * oldest row, and colours the new values into the top one. While the image is null, before a
 * non-empty Resize, AddRow and Clear do nothing.
 */
#include "monitor/waterfall_image.h"

#include <algorithm>
#include <cstring>

#include "monitor/colour_map.h"

namespace tarnvik {

void WaterfallImage::Resize(QSize size) {
  if (size == image_.size()) return;
  if (size.isEmpty()) {
    image_ = QImage();
    return;
  }
  image_ = QImage(size, QImage::Format_RGB32);
  // A new QImage has uninitialised pixels.
  Clear();
}

void WaterfallImage::Clear() {
  if (!image_.isNull()) image_.fill(WaterfallColour(kWaterfallFloorDb));
}

void WaterfallImage::AddRow(const std::vector<float>& columnDb) {
  if (image_.isNull()) return;
  const int width = image_.width();
  const int height = image_.height();
  // Scanlines are contiguous, so one move scrolls the whole history down a row.
  uchar* top = image_.bits();
  const auto line = static_cast<std::size_t>(image_.bytesPerLine());
  // Source and target overlap, which memcpy does not allow.
  std::memmove(top + line, top, line * static_cast<std::size_t>(height - 1));

  auto* row = reinterpret_cast<QRgb*>(image_.scanLine(0));
  const int known = std::min(width, static_cast<int>(columnDb.size()));
  for (int x = 0; x < known; ++x) row[x] = WaterfallColour(columnDb[x]);
  std::fill(row + known, row + width, WaterfallColour(kWaterfallFloorDb));
}

}  // namespace tarnvik
