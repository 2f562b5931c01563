#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace tarnvik {

// The channel tones as the engine places them: the offset adds the spacing once per
// channel in unsigned 32-bit arithmetic and is read back as signed, so a negative
// spacing descends and a huge one wraps exactly as on the air.
std::vector<double> ChannelMarkerFrequencies(std::uint32_t base, std::int32_t spacing,
                                             int channels = 16);

struct DisplayBand {
  double lowHz = 0.0;
  double highHz = 0.0;
  double WidthHz() const { return highHz - lowHz; }
};

// Narrower than this, a single channel or a zero spacing would fill the picture.
inline constexpr double kMinDisplayBandHz = 200.0;

// The band that shows every marker between 0 and rate/2 with one |spacing| to spare on
// each side, at least kMinDisplayBandHz wide; 0..rate/2 when no marker is in range.
DisplayBand BandFor(const std::vector<double>& markers, double spacing, int sampleRate);

// A channel as the monitor marks it: its tone, the room its signal takes, its mode.
struct ChannelMarker {
  double hz = 0.0;
  double widthHz = 0.0;
  QString mode;
};

std::vector<ChannelMarker> RuleMarkers(std::uint32_t base, std::int32_t spacing);
// BandFor the tones, widened to hold the whole width of every marker in range.
DisplayBand PlanBand(const std::vector<ChannelMarker>& markers, double spacing, int sampleRate);

}  // namespace tarnvik
