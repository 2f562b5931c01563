#pragma once

#include <cstddef>
#include <deque>

namespace tarnvik {

// The mix's peak per engine block, in 16-bit units (the engine reports it before
// saturation, so it may pass 32767).
class PeakMeter {
 public:
  // How long a peak stays on the hold tick after its block has played.
  static constexpr double kHoldSeconds = 2.0;

  // clipped: the block went past 32767.
  void AddBlock(int peak, bool clipped, double blockSeconds);

  int Level() const { return level_; }
  // The highest peak among the blocks that ended less than kHoldSeconds ago.
  int Hold() const { return held_.empty() ? 0 : held_.front().peak; }
  // From the first clipped block until ResetClip, so a short clip is not missed.
  bool ClipLatched() const { return clipLatched_; }
  // Clipped blocks since Reset; ResetClip leaves the count.
  int ClippedBlocks() const { return clippedBlocks_; }

  void ResetClip() { clipLatched_ = false; }
  // A new run.
  void Reset();
  // Nothing on the air: no level and nothing held; a latched clip stays.
  void Silence();

 private:
  struct HeldPeak {
    int peak;
    double endSeconds;
  };

  // Keeps the deque bounded even if blocks claim no duration.
  static constexpr std::size_t kMaxHeld = 4096;

  int level_ = 0;
  bool clipLatched_ = false;
  int clippedBlocks_ = 0;
  double nowSeconds_ = 0.0;
  std::deque<HeldPeak> held_;  // peaks strictly falling from front to back
};

// Decibels relative to 32767, floored for silence.
inline constexpr double kSilentDbfs = -140.0;
double DbfsOf(int peak);

}  // namespace tarnvik
