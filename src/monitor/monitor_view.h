#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "monitor/channel_markers.h"
#include "monitor/column_reducer.h"
#include "monitor/frequency_axis.h"
#include "monitor/monitor_layout.h"
#include "monitor/peak_meter.h"
#include "monitor/spectrum_analyser.h"
#include "monitor/waterfall_image.h"

namespace tarnvik {

class ClipLamp;
class PeakMeterBar;

// The transmit monitor: what the mix puts on the air, as a spectrum over a waterfall
// with the channel tones marked, and its peak level beside. Lives on the window thread.
class MonitorView : public QWidget {
  Q_OBJECT
 public:
  explicit MonitorView(QWidget* parent = nullptr);
  ~MonitorView() override;

  // At Run: starts an empty picture and meter for these settings.
  void Configure(int sampleRate, std::uint32_t base, std::int32_t spacing);
  // The same with every channel at its own tone, width and mode; spacing is the Shift.
  void Configure(int sampleRate, std::vector<ChannelMarker> markers, double spacing);
  // The plan changed during the run: the markers move, and the picture starts afresh
  // only if the band shown has to change.
  void ShowMarkers(std::vector<ChannelMarker> markers);
  // Once per engine block, samples in 16-bit units; peak and clipped as the engine
  // measured them before saturation.
  void AddBlock(const float* samples, int count, int peak, bool clipped);
  // Back to the idle look, keeping the configuration.
  void Clear();
  // After Stop: an empty picture and meter, so nothing looks as if it were still on the
  // air; a clip the operator has not seen stays lit.
  void ShowOffAir();

  const PeakMeter& Meter() const { return meter_; }
  // None before a Configure with a valid rate.
  const SpectrumAnalyser* Analyser() const { return analyser_.get(); }
  const std::vector<double>& Markers() const { return markers_; }
  const std::vector<ChannelMarker>& ChannelMarkers() const { return plan_; }
  DisplayBand Band() const { return band_; }
  int RowsReceived() const { return rowsReceived_; }
  // In dB per FFT bin; empty until the first row.
  const std::vector<float>& LatestRow() const { return latestRow_; }
  // The x of a frequency in this widget's coordinates, over the spectrum and waterfall.
  int XOf(double hz) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  FrequencyAxis Axis() const;
  // Keeps the waterfall, its column mapping and the meter widgets in step with the size.
  void FollowGeometry();
  void AddRow(const float* dbRow, int bins);
  void AcknowledgeClip();

  std::unique_ptr<SpectrumAnalyser> analyser_;
  int sampleRate_ = 0;
  std::vector<double> markers_;
  std::vector<ChannelMarker> plan_;
  double spacing_ = 0.0;
  DisplayBand band_;
  PeakMeter meter_;
  MonitorLayout layout_;
  ColumnReducer reducer_;
  WaterfallImage waterfall_;
  int rowsReceived_ = 0;
  std::vector<float> latestRow_;
  std::vector<float> latestColumns_;
  ClipLamp* clipLamp_;
  PeakMeterBar* meterBar_;
};

}  // namespace tarnvik
