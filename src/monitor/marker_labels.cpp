/*
 * Thins out the labels above crowded markers. MarkerLabelStep doubles a step until LabelsFit finds
 * the remaining markers far enough apart, while ModeLabelsThatFit sweeps from left to right and
 * drops labels that do not fit.
 */
#include "monitor/marker_labels.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace tarnvik {

namespace {

bool LabelsFit(const std::vector<std::optional<int>>& xs, int step, int minGapPx) {
  const int count = static_cast<int>(xs.size());
  for (int a = 0; a < count; a += step) {
    if (!xs[a]) continue;
    // Compares all pairs, not just neighbours, because channels need not be in x order.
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

std::vector<bool> ModeLabelsThatFit(const std::vector<std::optional<int>>& xs, const std::vector<int>& widths,
                                    int left, int right, int minGapPx) {
  std::vector<bool> fits(xs.size(), false);
  std::vector<std::size_t> order(xs.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Has to precede the sort, whose comparison dereferences xs.
  std::erase_if(order, [&](std::size_t j) { return !xs[j] || j >= widths.size(); });
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return *xs[a] < *xs[b]; });
  int free = left;  // the first pixel a label may take
  for (const std::size_t j : order) {
    const int start = *xs[j] - widths[j] / 2;
    if (start < free || start + widths[j] - 1 > right) continue;
    fits[j] = true;
    // A dropped label leaves free where it was, so the next one can still use that room.
    free = start + widths[j] + minGapPx;
  }
  return fits;
}

}  // namespace tarnvik
