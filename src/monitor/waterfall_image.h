#pragma once

#include <QImage>
#include <QSize>
#include <vector>

namespace tarnvik {

// The waterfall's picture: one pixel row per FFT row, the newest on top.
class WaterfallImage {
 public:
  // A new size starts an empty picture: old rows would not line up with the new columns.
  void Resize(QSize size);
  QSize Size() const { return image_.size(); }
  void Clear();
  // One value per pixel column in dB; missing columns read as the floor.
  void AddRow(const std::vector<float>& columnDb);
  const QImage& Image() const { return image_; }

 private:
  QImage image_;
};

}  // namespace tarnvik
