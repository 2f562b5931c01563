#pragma once

#include "monitor/channel_markers.h"

namespace tarnvik {

// Maps the display band onto a row of pixels, low frequencies on the left.
struct FrequencyAxis {
  DisplayBand band;
  int left = 0;
  int width = 0;

  // Frequencies outside the band land one pixel beyond the row's ends.
  int XOf(double hz) const;
  double HzAt(double x) const;
  bool Shows(double hz) const { return hz >= band.lowHz && hz <= band.highHz; }
};

}  // namespace tarnvik
