#pragma once

#include <string>

#include "signal/operator_settings.h"

namespace tarnvik {

// What the engine reads of the operator's settings. The window supplies its fields;
// the command line its options. Read on the window thread when the engine starts.
class EngineSettings {
 public:
  virtual ~EngineSettings() = default;
  // Stays valid while the engine runs; only the gains change, under g_mixLock.
  virtual const OperatorSettings& Operator() const = 0;
  virtual std::string FreqText() const = 0;
  virtual std::string ShiftText() const = 0;
  virtual std::string CardText() const = 0;
};

// A field's text as the engine reads it: at most 29 characters, optional white
// space and sign, decimal digits up to the first other character; 0 without digits.
int FieldInteger(const std::string& text) noexcept;

// Card text to device: -1 the default output, 1..4 devices 0..3, anything else 99.
int DeviceIndexFromCard(const std::string& cardText) noexcept;

// Output buffer length in samples for a sample rate.
int OutputBufferLength(int sampleRate) noexcept;

}  // namespace tarnvik
