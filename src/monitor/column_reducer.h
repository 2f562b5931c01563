#pragma once

#include <vector>

#include "monitor/frequency_axis.h"

namespace tarnvik {

// Brings a row of FFT bins to one value per pixel column. A column wider than a bin
// takes its loudest bin, so a narrow carrier never falls between pixels.
class ColumnReducer {
 public:
  void Configure(const FrequencyAxis& axis, double binHz, int bins);
  int Columns() const { return static_cast<int>(first_.size()); }
  // Leaves out Columns() values; a row shorter than configured reads as floorDb beyond.
  void Reduce(const float* dbRow, int bins, float floorDb, std::vector<float>& out) const;

 private:
  std::vector<int> first_;
  std::vector<int> last_;
};

}  // namespace tarnvik
