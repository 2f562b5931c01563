#include "monitor/marker_labels.h"

#include <cstdlib>

namespace tarnvik {

namespace {

bool LabelsFit(const std::vector<std::optional<int>>& xs, int step, int minGapPx) {
  const int count = static_cast<int>(xs.size());
  for (int a = 0; a < count; a += step) {
    if (!xs[a]) continue;
    for (int b = a + step; b < count; b += step) {
      if (xs[b] && std::abs(*xs[b] - *xs[a]) < minGapPx) return false;
    }
  }
  return true;
}

}  // namespace

int MarkerLabelStep(const std::vector<std::optional<int>>& xs, int minGapPx) {
  int step = 1;
  while (step < static_cast<int>(xs.size()) && !LabelsFit(xs, step, minGapPx)) step *= 2;
  return step;
}

}  // namespace tarnvik
