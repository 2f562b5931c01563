#pragma once

#include <optional>
#include <vector>

namespace tarnvik {

// Which channel numbers fit above crowded markers: every step-th channel (1, 1+step, ...)
// is numbered, step being the smallest of 1, 2, 4, 8, 16 that keeps every two numbered
// markers at least minGapPx apart. xs holds each channel's marker x, none when off-band.
int MarkerLabelStep(const std::vector<std::optional<int>>& xs, int minGapPx);

// Which channels have their mode written by their marker: from the left of the strip,
// each label (widths[j] pixels, centred on xs[j]) that lies inside left..right and keeps
// minGapPx from the last one written.
std::vector<bool> ModeLabelsThatFit(const std::vector<std::optional<int>>& xs, const std::vector<int>& widths,
                                    int left, int right, int minGapPx);

}  // namespace tarnvik
