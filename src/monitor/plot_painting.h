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
// Thin ticks through the spectrum over the room each signal takes, the channel numbers
// over it, and the modes: by the markers where they differ, else once below.
void PaintChannelMarkers(QPainter& painter, const QRect& numbers, const QRect& spectrum,
                         const FrequencyAxis& axis, const std::vector<ChannelMarker>& markers);
// The band's ends, and between them the one mode of every channel (empty: none).
void PaintBandEdges(QPainter& painter, const QRect& edges, const DisplayBand& band, const QString& mode = {});
// The mode every marker has, empty when they differ.
QString CommonMode(const std::vector<ChannelMarker>& markers);

}  // namespace tarnvik
