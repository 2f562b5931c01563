#pragma once

#include <QObject>
#include <QTimer>
#include <array>
#include <cstdint>
#include <vector>

#include "engine/engine_config.h"

namespace tarnvik {

class MonitorView;

// Hands the engine's blocks to the monitor in quarter-second pieces: at 8000 Hz a block
// lasts a second, and the waterfall should move a few times a second, not jump once.
class MonitorFeed : public QObject {
  Q_OBJECT
 public:
  static constexpr double kPieceSeconds = 0.25;

  explicit MonitorFeed(MonitorView& view, QObject* parent = nullptr);

  // At Run: the markers of the run's plan.
  void Configure(int sampleRate, std::uint32_t base, std::int32_t spacing,
                 const std::array<ChannelPlan, kChannelCount>& plan);
  // The run's plan changed ($Mode).
  void ShowPlan(const std::array<ChannelPlan, kChannelCount>& plan);
  // A block as the engine wrote it; what is left of the previous one goes first.
  void OnBlock(const float* samples, int count, int peak, bool clipped);
  // At Stop: what is left of the last block is dropped and the view shows nothing on the air.
  void Stop();
  // Feeds the next piece now (the timer does this on its own).
  void FeedNext();
  int Pending() const { return static_cast<int>(block_.size()) - next_; }

 private:
  MonitorView& view_;
  QTimer timer_;
  int sampleRate_ = 0;
  std::vector<float> block_;
  int next_ = 0;
  int pieceSamples_ = 0;
  int peak_ = 0;
  bool clipped_ = false;
};

}  // namespace tarnvik
