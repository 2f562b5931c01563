/*
 * Tracks the mix's level, a short peak hold and a clip latch, on a clock that advances only by the
 * duration of the blocks added. held_ serves as a sliding-window maximum whose front is the
 * current hold.
 */
#include "monitor/peak_meter.h"

#include <algorithm>
#include <cmath>

namespace tarnvik {

void PeakMeter::AddBlock(int peak, bool clipped, double blockSeconds) {
  level_ = std::max(peak, 0);
  if (clipped) {
    clipLatched_ = true;
    ++clippedBlocks_;
  }
  if (blockSeconds > 0.0) nowSeconds_ += blockSeconds;

  // A newer peak at least as high outlasts every older lower one.
  while (!held_.empty() && held_.back().peak <= level_) held_.pop_back();
  // Peaks 900, 500, 700 leave 900, 700: once 900 expires, 700 is the hold. This entry ends at
  // nowSeconds_, so the loop below never removes it and front() stays valid.
  held_.push_back({level_, nowSeconds_});
  while (held_.front().endSeconds <= nowSeconds_ - kHoldSeconds || held_.size() > kMaxHeld) {
    held_.pop_front();
  }
}

void PeakMeter::Silence() {
  level_ = 0;
  held_.clear();
}

void PeakMeter::Reset() {
  level_ = 0;
  clipLatched_ = false;
  clippedBlocks_ = 0;
  nowSeconds_ = 0.0;
  held_.clear();
}

double DbfsOf(int peak) {
  if (peak <= 0) return kSilentDbfs;
  // Half scale, 16384, gives about -6.02; a peak above 32767 gives a positive value.
  return std::max(kSilentDbfs, 20.0 * std::log10(peak / 32767.0));
}

}  // namespace tarnvik
