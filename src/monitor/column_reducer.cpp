/*
 * Maps FFT bins onto pixel columns in two steps: Configure works out an inclusive bin range per
 * column, and Reduce takes the maximum over those ranges for a row. Configure has to run again
 * when the axis or the bin width changes.
 */
#include "monitor/column_reducer.h"

#include <algorithm>
#include <cmath>

namespace tarnvik {

void ColumnReducer::Configure(const FrequencyAxis& axis, double binHz, int bins) {
  const int columns = std::max(axis.width, 0);
  first_.assign(columns, 0);
  last_.assign(columns, 0);
  if (bins <= 0 || !(binHz > 0.0)) return;

  // The outer columns reach half a pixel past the band, which can fall below bin 0 or above the
  // last bin.
  const auto clampBin = [bins](double bin) {
    return static_cast<int>(std::clamp(bin, 0.0, static_cast<double>(bins - 1)));
  };
  for (int c = 0; c < columns; ++c) {
    const double x = axis.left + c;
    // With 10 Hz bins, a column spanning 96 to 124 Hz takes bins 10 to 12. One spanning 101 to 104
    // Hz holds no bin centre (11 > 10) and falls back to the nearest, bin 10.
    const double lowBin = std::ceil(axis.HzAt(x - 0.5) / binHz);
    const double highBin = std::floor(axis.HzAt(x + 0.5) / binHz);
    if (lowBin <= highBin) {
      first_[c] = clampBin(lowBin);
      last_[c] = clampBin(highBin);
    } else {
      first_[c] = last_[c] = clampBin(std::round(axis.HzAt(x) / binHz));
    }
  }
}

void ColumnReducer::Reduce(const float* dbRow, int bins, float floorDb,
                           std::vector<float>& out) const {
  out.assign(first_.size(), floorDb);
  if (dbRow == nullptr) return;
  for (std::size_t c = 0; c < first_.size(); ++c) {
    const int end = std::min(last_[c] + 1, bins);
    for (int b = first_[c]; b < end; ++b) out[c] = std::max(out[c], dbRow[b]);
  }
}

}  // namespace tarnvik
