/*
 * Shows the transmitted mix as a spectrum, a waterfall, channel markers and a peak meter. AddBlock
 * feeds samples to the analyser, whose rows reach AddRow; there they are reduced to pixel columns,
 * kept for the spectrum and added to the waterfall, and paintEvent draws only what is stored.
 * FollowGeometry ties the pixel-dependent parts to the widget's size. Methods that change the band
 * assign an empty ColumnReducer, which makes FollowGeometry rebuild the mapping.
 */
#include "monitor/monitor_view.h"

#include <QPainter>
#include <QResizeEvent>
#include <cstdlib>
#include <utility>

#include "monitor/clip_lamp.h"
#include "monitor/colour_map.h"
#include "monitor/peak_meter_bar.h"
#include "monitor/plot_painting.h"

namespace tarnvik {

namespace {

constexpr int kIdleRate = 8000;
const QColor kBackground(16, 20, 26);
const QColor kSpectrumBackground(8, 12, 30);

}  // namespace

MonitorView::MonitorView(QWidget* parent)
    : QWidget(parent),
      band_(BandFor(std::vector<double>{}, 0.0, kIdleRate)),
      clipLamp_(new ClipLamp(this)),
      meterBar_(new PeakMeterBar(meter_, this)) {
  setObjectName(QStringLiteral("monitor"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Qt no longer clears the background first, so paintEvent must cover the whole widget, which its
  // first fill does.
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(clipLamp_, &ClipLamp::clicked, this, &MonitorView::AcknowledgeClip);
  FollowGeometry();
}

MonitorView::~MonitorView() = default;

QSize MonitorView::sizeHint() const { return {660, 200}; }

QSize MonitorView::minimumSizeHint() const { return {400, 180}; }

void MonitorView::Configure(int sampleRate, std::uint32_t base, std::int32_t spacing) {
  Configure(sampleRate, RuleMarkers(base, spacing), static_cast<double>(spacing));
}

void MonitorView::Configure(int sampleRate, std::vector<ChannelMarker> markers, double spacing) {
  // Without a valid rate there is no analyser: markers are still set, but blocks then move only
  // the meter and the lamp.
  if (sampleRate <= 0) {
    analyser_.reset();
  } else if (!analyser_ || analyser_->SampleRate() != sampleRate) {
    // Planning is the costly part, so a new plan only comes with a new rate.
    analyser_.reset();
    analyser_ = std::make_unique<SpectrumAnalyser>(sampleRate);
  }
  sampleRate_ = sampleRate;
  spacing_ = std::abs(spacing);
  plan_ = std::move(markers);
  markers_.clear();
  for (const ChannelMarker& m : plan_) markers_.push_back(m.hz);
  band_ = PlanBand(plan_, spacing_, sampleRate);
  // Has to come after band_ is set and before Clear, whose FollowGeometry rebuilds the mapping
  // through Axis().
  reducer_ = ColumnReducer();  // the mapping depends on the band and the bins
  Clear();
}

void MonitorView::ShowMarkers(std::vector<ChannelMarker> markers) {
  plan_ = std::move(markers);
  markers_.clear();
  for (const ChannelMarker& m : plan_) markers_.push_back(m.hz);
  const DisplayBand band = PlanBand(plan_, spacing_, sampleRate_);
  // PlanBand gives identical edges for identical input, so an exact comparison is enough to spot a
  // change.
  if (band.lowHz != band_.lowHz || band.highHz != band_.highHz) {
    // The waterfall's columns belong to the old band.
    band_ = band;
    // latestRow_ stays, since its bins do not depend on the band; the drawn spectrum is empty
    // until the next row.
    reducer_ = ColumnReducer();
    latestColumns_.clear();
    waterfall_.Clear();
    FollowGeometry();
  }
  update();
}

void MonitorView::Clear() {
  if (analyser_) analyser_->Reset();
  meter_.Reset();
  clipLamp_->SetLit(false);
  rowsReceived_ = 0;
  latestRow_.clear();
  latestColumns_.clear();
  FollowGeometry();
  waterfall_.Clear();
  update();
}

void MonitorView::ShowOffAir() {
  if (analyser_) analyser_->Reset();
  // Silence keeps the clip latch, so the lamp that mirrors it is left alone here. rowsReceived_ is
  // kept too.
  meter_.Silence();
  latestRow_.clear();
  latestColumns_.clear();
  waterfall_.Clear();
  update();
}

void MonitorView::AddBlock(const float* samples, int count, int peak, bool clipped) {
  // The column mapping must match the current size before the analyser hands rows to AddRow.
  FollowGeometry();
  if (analyser_) {
    analyser_->Feed(samples, count, [this](const float* row, int bins) { AddRow(row, bins); });
  }
  // The meter's clock runs on audio time, not arrival time: 512 samples at 8000 Hz advance it by
  // 0.064 s.
  const double seconds = sampleRate_ > 0 ? static_cast<double>(count) / sampleRate_ : 0.0;
  meter_.AddBlock(peak, clipped, seconds);
  clipLamp_->SetLit(meter_.ClipLatched());
  update();
}

void MonitorView::AddRow(const float* dbRow, int bins) {
  ++rowsReceived_;
  latestRow_.assign(dbRow, dbRow + bins);
  reducer_.Reduce(dbRow, bins, SpectrumAnalyser::kFloorDb, latestColumns_);
  waterfall_.AddRow(latestColumns_);
}

void MonitorView::AcknowledgeClip() {
  // Latch and lamp go together: AddBlock sets the lamp from the latch, so clearing the lamp alone
  // would see it relit by the next block.
  meter_.ResetClip();
  clipLamp_->SetLit(false);
}

FrequencyAxis MonitorView::Axis() const {
  // Uses size() rather than layout_, so XOf is right even when the size has changed and
  // FollowGeometry has not run yet.
  const QRect plot = MonitorLayoutFor(size()).spectrum;
  return {band_, plot.left(), plot.width()};
}

int MonitorView::XOf(double hz) const { return Axis().XOf(hz); }

void MonitorView::FollowGeometry() {
  layout_ = MonitorLayoutFor(size());
  clipLamp_->setGeometry(layout_.clipLamp);
  meterBar_->setGeometry(layout_.meter);
  waterfall_.Resize(layout_.waterfall.size());

  // Only the width is compared, so a change of band alone would go unnoticed; whoever changes the
  // band has to empty reducer_ first.
  if (analyser_ && reducer_.Columns() != layout_.spectrum.width()) {
    reducer_.Configure(Axis(), analyser_->BinHz(), analyser_->Bins());
    latestColumns_.clear();  // its columns belong to the old width
  }
}

void MonitorView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FollowGeometry();
}

void MonitorView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kBackground);
  painter.fillRect(layout_.spectrum, kSpectrumBackground);
  PaintSpectrum(painter, layout_.spectrum, latestColumns_);
  PaintChannelMarkers(painter, layout_.numbers, layout_.spectrum, Axis(), plan_);
  painter.drawImage(layout_.waterfall.topLeft(), waterfall_.Image());
  PaintBandEdges(painter, layout_.edges, band_, CommonMode(plan_));
}

}  // namespace tarnvik
