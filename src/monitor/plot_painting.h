#pragma once

#include <QPainter>
#include <QRect>
#include <vector>

#include "monitor/channel_markers.h"
#include "monitor/frequency_axis.h"

namespace tarnvik {

// The spectrum trace runs over this range, so a full-scale tone touches the top.
inline constexpr float kSpectrumFloorDb = -120.0f;
inline constexpr float kSpectrumCeilingDb = 0.0f;

// The latest row, one dB value per pixel column of area.
void PaintSpectrum(QPainter& painter, const QRect& area, const std::vector<float>& columnDb);
// Thin ticks through the spectrum and the channel numbers over it.
void PaintChannelMarkers(QPainter& painter, const QRect& numbers, const QRect& spectrum,
                         const FrequencyAxis& axis, const std::vector<double>& markers);
void PaintBandEdges(QPainter& painter, const QRect& edges, const DisplayBand& band);

}  // namespace tarnvik
