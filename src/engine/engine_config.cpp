/*
 * Builds the configuration of one run from the operator's settings and the raw texts of three
 * fields. The channel plans are filled last, because they are worked out from the base frequency,
 * spacing and home mode stored just before. Parsing rejects nothing: odd text turns into a number
 * within range, and a card outside the list turns into an index for no device.
 */
#include "engine/engine_config.h"

#include <climits>
#include <cstdint>

namespace tarnvik {

EngineConfig MakeEngineConfig(const OperatorSettings& settings, const std::string& freqText,
                              const std::string& shiftText, const std::string& cardText) {
  EngineConfig config;
  config.sampleRate = settings.sampleRate;
  // A negative text wraps: "-1" becomes 4294967295, which CheckFrequencyPlan then refuses as too
  // high.
  config.baseFrequency = static_cast<std::uint32_t>(FieldInteger(freqText));
  config.channelSpacing = FieldInteger(shiftText);
  config.deviceIndex = DeviceIndexFromCard(cardText);
  config.homeMode = settings.operatorMode;
  config.driftRate = settings.driftRate;
  config.driftRange = settings.driftRange;
  config.sideToneAmplitude = settings.sideToneAmplitude;
  config.signalGain = settings.signalGain;
  config.noiseAmplitude = settings.noiseAmplitude;
  config.noiseFiltered = settings.noiseFiltered;
  config.epochValue = settings.epochValue;
  config.alignedPhases = settings.alignedPhases != 0;
  config.driveDb = BoundDrive(settings.driveDb);
  ApplyDefaultPlan(config);
  return config;
}

void ApplyDefaultPlan(EngineConfig& config) {
  for (int j = 0; j < kChannelCount; ++j) config.channels[j] = DefaultChannelPlan(config, j);
}

ChannelPlan DefaultChannelPlan(const EngineConfig& config, int j) {
  // Multiplied unsigned, since a signed overflow would be undefined; the cast back restores the
  // sign. Shift -100 gives channel index 3 an offset of -300, so Freq 1000 puts it at 700 Hz.
  const auto offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(config.channelSpacing) *
                                                static_cast<std::uint32_t>(j));
  ChannelPlan plan;
  plan.mode = config.homeMode;
  plan.frequency = static_cast<double>(config.baseFrequency) + offset;
  return plan;
}

int FieldInteger(const std::string& text) noexcept {
  // Leading white space counts towards the 29 characters.
  const std::string field = text.substr(0, 29);
  std::size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  // 64 bits hold one digit past the limit: 2147483648 can still grow to 21474836489, then further
  // digits are skipped and the clamp below decides.
  std::int64_t value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    // Held at the ends of the range, as the C library's conversion holds them.
    if (value <= std::int64_t{INT_MAX} + 1) value = value * 10 + (field[i] - '0');
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int DeviceIndexFromCard(const std::string& cardText) noexcept {
  const int card = FieldInteger(cardText);
  // Text without digits reads as 0 and so falls through to 99. Card 99 gives index 98, so 99 stays
  // free to mean no device.
  if (card == -1) return -1;
  // Every card the list shows: a radio's USB interface is often the fifth or later.
  if (card >= 1 && card <= kMaxCard) return card - 1;
  return 99;
}

int OutputBufferLength(int sampleRate) noexcept {
  switch (sampleRate) {
    case 22050: return 16384;
    case 44100: return 32768;
    default: return 8192;
  }
}

}  // namespace tarnvik
