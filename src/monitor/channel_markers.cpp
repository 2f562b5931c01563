/*
 * Places the channel tones and works out which slice of 0..rate/2 the monitor shows. RuleMarkers
 * wraps the evenly spaced tones as markers without width or mode; PlanBand hands a marker list's
 * tones to BandFor, then pushes the edges outward to hold the signals' widths. Results depend on
 * the arguments alone.
 */
#include "monitor/channel_markers.h"

#include <algorithm>
#include <cmath>

namespace tarnvik {

std::vector<double> ChannelMarkerFrequencies(std::uint32_t base, std::int32_t spacing,
                                             int channels) {
  std::vector<double> markers;
  markers.reserve(static_cast<std::size_t>(std::max(channels, 0)));
  std::uint32_t offset = 0;
  for (int j = 0; j < channels; ++j) {
    // Base 1000 with spacing -100 gives 1000, 900, 800: the second offset is 4294967196, which
    // reads back as -100. The unsigned sum may wrap, where signed overflow would be undefined.
    markers.push_back(static_cast<double>(base) + static_cast<std::int32_t>(offset));
    offset += static_cast<std::uint32_t>(spacing);
  }
  return markers;
}

DisplayBand BandFor(const std::vector<double>& markers, double spacing, int sampleRate) {
  const double nyquist = std::max(sampleRate, 0) / 2.0;
  const DisplayBand whole{0.0, nyquist};

  bool any = false;
  double lowest = 0.0;
  double highest = 0.0;
  for (const double hz : markers) {
    // The negated form skips NaN as well as tones out of range.
    if (!(hz >= 0.0 && hz <= nyquist)) continue;
    lowest = any ? std::min(lowest, hz) : hz;
    highest = any ? std::max(highest, hz) : hz;
    any = true;
  }
  if (!any || nyquist <= kMinDisplayBandHz) return whole;

  const double margin = std::isfinite(spacing) ? std::abs(spacing) : 0.0;
  DisplayBand band{std::max(0.0, lowest - margin), std::min(nyquist, highest + margin)};
  if (band.WidthHz() >= kMinDisplayBandHz) return band;

  // Widen around the markers' centre, sliding back inside 0..rate/2 at the edges.
  const double centre = (lowest + highest) / 2.0;
  // A lone marker at 50 Hz with spacing 0 at rate 8000 would start at -50, so low becomes 0 and
  // the band 0..200. The early return above guarantees nyquist exceeds the minimum width, which
  // keeps the clamp's bounds in order.
  const double low = std::clamp(centre - kMinDisplayBandHz / 2.0, 0.0,
                                nyquist - kMinDisplayBandHz);
  return {low, low + kMinDisplayBandHz};
}

std::vector<ChannelMarker> RuleMarkers(std::uint32_t base, std::int32_t spacing) {
  std::vector<ChannelMarker> markers;
  for (const double hz : ChannelMarkerFrequencies(base, spacing)) markers.push_back({hz, 0.0, {}});
  return markers;
}

DisplayBand PlanBand(const std::vector<ChannelMarker>& markers, double spacing, int sampleRate) {
  std::vector<double> tones;
  for (const ChannelMarker& m : markers) tones.push_back(m.hz);
  DisplayBand band = BandFor(tones, spacing, sampleRate);
  const double nyquist = std::max(sampleRate, 0) / 2.0;
  for (const ChannelMarker& m : markers) {
    if (!(m.hz >= 0.0 && m.hz <= nyquist) || !(m.widthHz > 0.0)) continue;
    band.lowHz = std::max(0.0, std::min(band.lowHz, m.hz - m.widthHz / 2.0));
    band.highHz = std::min(nyquist, std::max(band.highHz, m.hz + m.widthHz / 2.0));
  }
  return band;
}

}  // namespace tarnvik
