#pragma once

#include <QWidget>

namespace tarnvik {

class PeakMeter;

// The meter reads in dBFS over this range: a linear scale would hide a quiet mix.
inline constexpr double kMeterFloorDbfs = -60.0;

// How far up the bar a peak reaches, 0 at kMeterFloorDbfs or below, 1 at full scale.
double MeterFraction(int peak);

// A vertical bar of the meter's level with its hold as a tick.
class PeakMeterBar : public QWidget {
  Q_OBJECT
 public:
  explicit PeakMeterBar(const PeakMeter& meter, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const PeakMeter& meter_;
};

}  // namespace tarnvik
