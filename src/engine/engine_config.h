#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "signal/operator_settings.h"

namespace tarnvik {

// One channel's line of the plan: what it sends, where, how loud.
struct ChannelPlan {
  int mode = MODE_BPSK;   // the mode a channel returns to when switched on
  double frequency = 0;   // Hz
  double levelDb = 0.0;   // 0 down to -30
  bool rsid = false;      // its mode's RSID before each file and a remote user's first text
};

// Everything the engine takes from the operator for one run, copied when it starts:
// nothing on the engine thread reads the window's settings while it runs.
struct EngineConfig {
  int sampleRate = 8000;
  std::uint32_t baseFrequency = 1000;  // the Freq field, as an unsigned number
  std::int32_t channelSpacing = 100;   // the Shift field
  int deviceIndex = -1;                // from the Card field
  int homeMode = MODE_BPSK;            // the mode a channel returns to when switched on
  int driftRate = 0;
  int driftRange = 0;
  double sideToneAmplitude = 0.0007954031117397454;
  double signalGain = 4739.0;
  double noiseAmplitude = 4.739;
  int noiseFiltered = 1;
  int epochValue = 1;
  bool alignedPhases = false;
  // The mix's attenuation before the 16-bit conversion, 0 down to -40 dB.
  double driveDb = 0.0;
  // Per channel; the present rule (the operator mode at Freq + index x Shift, 0 dB, no
  // RSID) unless a plan line says otherwise.
  std::array<ChannelPlan, kChannelCount> channels{};
};

// Channel j by the present rule: the operator mode at the base frequency plus the spacing
// added j times in 32 bits, as the engine has always put it there.
ChannelPlan DefaultChannelPlan(const EngineConfig& config, int j);
// Every channel by the present rule (a configuration made by hand, in tests).
void ApplyDefaultPlan(EngineConfig& config);

// The configuration of a run from the operator settings and the texts of the Freq,
// Shift and Card fields, read as the engine reads a field.
EngineConfig MakeEngineConfig(const OperatorSettings& settings, const std::string& freqText,
                              const std::string& shiftText, const std::string& cardText);

// A field's text as the engine reads it: at most 29 characters, optional white
// space and sign, decimal digits up to the first other character; 0 without digits.
int FieldInteger(const std::string& text) noexcept;

// Card text to device: -1 the default output, N (1..kMaxCard) device N - 1, anything
// else 99 (no such device).
inline constexpr int kMaxCard = 99;
int DeviceIndexFromCard(const std::string& cardText) noexcept;

// Output buffer length in samples for a sample rate.
int OutputBufferLength(int sampleRate) noexcept;

}  // namespace tarnvik
