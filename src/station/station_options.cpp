/*
 * Runs the settings through their setters in a fixed order and builds the engine's configuration
 * from the option texts.
 */
#include "station/station_options.h"

namespace tarnvik {

void ApplySettingSetters(OperatorSettings& settings) {
  ApplyGain(settings);
  ApplySideTone(settings);
  BoundDrift(settings);
}

EngineConfig ConfigOf(const StationOptions& options) {
  return MakeEngineConfig(options.settings, options.freqText, options.shiftText, options.cardText);
}

}  // namespace tarnvik
