#pragma once

#include <QRect>
#include <QSize>

namespace tarnvik {

// Where each part of the monitor strip goes: channel numbers over the spectrum, the
// waterfall under it, the band edges below, the peak meter with its lamp at the right.
struct MonitorLayout {
  QRect numbers;
  QRect spectrum;
  QRect waterfall;
  QRect edges;
  QRect clipLamp;
  QRect meter;
};

MonitorLayout MonitorLayoutFor(QSize size);

}  // namespace tarnvik
