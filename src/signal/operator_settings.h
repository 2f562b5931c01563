#pragma once

#include <cstdint>
#include <string>

#include "channel_values.h"

namespace tarnvik {

// The values the engine and the channels take from the operator. Written on the
// window thread while stopped; the engine takes a copy when it starts.
struct OperatorSettings {
  int sampleRate = 8000;
  std::uint32_t baseFrequency = 1000;
  std::int32_t channelSpacing = 100;
  int operatorMode = MODE_BPSK;
  int deviceIndex = -1;
  std::string callsign = "None";
  double snrDb = 60.0;
  double signalGain = 4739.0;
  double noiseAmplitude = 4.739;
  int noiseFiltered = 1;
  double sideToneAmplitude = 0.0007954031117397454;
  int driftRate = 0;
  int driftRange = 0;
  int epochValue = 1;
  // 1: every carrier starts at phase 0 (they peak together); 0: Schroeder phases.
  int alignedPhases = 0;
  // The mix's attenuation before the 16-bit conversion: 0 down to -40 dB in 0.5 dB steps.
  double driveDb = 0.0;
  // How long a line the station adds to BADHOST.ini bans its address, in hours; 0: for ever.
  int banHours = 24;
};

// Ten years: anything longer is as good as for ever, which 0 says plainly.
inline constexpr int kMostBanHours = 87600;

inline constexpr double kFullScale = 4739.0;
inline constexpr double kMinSnrDb = -40.0;
inline constexpr double kMaxSnrDb = 60.0;
inline constexpr int kMaxDriftRate = 1000;
inline constexpr double kMinDriveDb = -40.0;

// A drive setting as the station takes it: held to 0..-40 dB, to the nearest 0.5 dB.
double BoundDrive(double db) noexcept;

// The carrier phase of channel j in a mix, chosen to spread the peaks of sixteen
// channels idling with reversals, or 0 for all when aligned.
double CarrierPhaseOffset(int channel, bool aligned) noexcept;

// Bounds snrDb to -40..60 dB and derives signalGain and noiseAmplitude so that the
// larger of the two is full scale.
void ApplyGain(OperatorSettings& settings);

void ApplySideTone(OperatorSettings& settings);

// Keeps the drift inside the audio passband: rate 0..1000 Hz/s, range no wider than
// the room above the base frequency (up to 45 % of the rate) or below it (down to 10 Hz).
void BoundDrift(OperatorSettings& settings);

}  // namespace tarnvik
