/*
 * Converts between frequency and pixel x, with lowHz on pixel left and highHz on left + width - 1.
 */
#include "monitor/frequency_axis.h"

#include <algorithm>
#include <cmath>

namespace tarnvik {

int FrequencyAxis::XOf(double hz) const {
  if (width <= 1 || !(band.WidthHz() > 0.0)) return left;
  const double x = (hz - band.lowHz) / band.WidthHz() * (width - 1);
  // Negated so that NaN also lands off the row and never reaches lround.
  if (!(x >= 0.0)) return left - 1;
  if (x > width - 1) return left + width;
  return left + static_cast<int>(std::lround(x));
}

double FrequencyAxis::HzAt(double x) const {
  if (width <= 1) return band.lowHz;
  return band.lowHz + (x - left) * band.WidthHz() / (width - 1);
}

}  // namespace tarnvik
