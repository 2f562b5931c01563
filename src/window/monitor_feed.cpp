/*
 * Splits an engine block into pieces and hands them to the view at about the pace they play.
 * OnBlock copies the block and feeds its first piece at once; the timer then calls FeedNext for
 * the rest. The position lives in block_, next_ and pieceSamples_, so Configure and Stop empty the
 * block and leave nothing pending.
 */
#include "window/monitor_feed.h"

#include <algorithm>
#include <cmath>

#include "monitor/monitor_view.h"
#include "signal/modes.h"

namespace tarnvik {
namespace {

std::vector<ChannelMarker> MarkersOf(const std::array<ChannelPlan, kChannelCount>& plan) {
  std::vector<ChannelMarker> markers;
  for (const ChannelPlan& line : plan) {
    const ModeRow* mode = FindMode(line.mode);
    // A mode that FindMode does not know still gets a marker, with zero width and no name, so
    // markers match plan lines one to one.
    markers.push_back({line.frequency, mode ? mode->bandwidthHz : 0.0, mode ? QString(mode->name) : QString()});
  }
  return markers;
}

}  // namespace

MonitorFeed::MonitorFeed(MonitorView& view, QObject* parent) : QObject(parent), view_(view) {
  connect(&timer_, &QTimer::timeout, this, &MonitorFeed::FeedNext);
}

void MonitorFeed::Configure(int sampleRate, std::uint32_t, std::int32_t spacing,
                            const std::array<ChannelPlan, kChannelCount>& plan) {
  timer_.stop();
  block_.clear();
  next_ = 0;
  sampleRate_ = sampleRate;
  view_.Configure(sampleRate, MarkersOf(plan), static_cast<double>(spacing));
}

void MonitorFeed::ShowPlan(const std::array<ChannelPlan, kChannelCount>& plan) { view_.ShowMarkers(MarkersOf(plan)); }

void MonitorFeed::OnBlock(const float* samples, int count, int peak, bool clipped) {
  while (Pending() > 0) FeedNext();
  block_.assign(samples, samples + std::max(count, 0));
  next_ = 0;
  peak_ = peak;
  clipped_ = clipped;
  const double seconds = sampleRate_ > 0 ? static_cast<double>(count) / sampleRate_ : 0.0;
  const int pieces = std::max(1, static_cast<int>(std::lround(seconds / kPieceSeconds)));
  // Rounded up so that the pieces cover the block: 8001 samples at 8000 Hz make 4 pieces, three of
  // 2001 and a last of 1998.
  pieceSamples_ = (count + pieces - 1) / pieces;
  FeedNext();
  if (Pending() > 0) timer_.start(static_cast<int>(1000.0 * seconds / pieces));
}

void MonitorFeed::Stop() {
  timer_.stop();
  block_.clear();
  next_ = 0;
  view_.ShowOffAir();
}

void MonitorFeed::FeedNext() {
  const int n = std::min(pieceSamples_, Pending());
  if (n <= 0) {
    timer_.stop();
    return;
  }
  view_.AddBlock(block_.data() + next_, n, peak_, clipped_);
  // Only the first piece carries the clip, so the meter counts a clipped block once.
  clipped_ = false;
  next_ += n;
  if (Pending() == 0) timer_.stop();
}

}  // namespace tarnvik
