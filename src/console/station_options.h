#pragma once

#include <string>
#include <vector>

#include "engine/engine_settings.h"
#include "signal/operator_settings.h"

namespace tarnvik {

// A file queued on a channel at the start, as a schedule sends it without a header.
struct ChannelSend {
  int channel = 0;  // 0..15
  std::string path;
  std::string bytes;
};

// What a front end takes from the command line: the window's fields and the rest.
struct StationOptions {
  OperatorSettings settings;
  std::string freqText = "1000";
  std::string shiftText = "100";
  std::string cardText = "-1 Auto";
  std::string pttText = "none";  // a key-line setting ParsePttSetting accepts
  std::string workdir;
  bool enable = true;
  std::string wavPath;
  double durationSeconds = 0.0;
  std::string start;  // "YYYY-MM-DD HH:MM:SS" of the driven clock; empty: now
  std::vector<ChannelSend> sends;
};

// The settings as the window's initialisation leaves them: gains, side tone, drift.
void ApplySettingSetters(OperatorSettings& settings);

// The queue entries of one --send, in the order a schedule queues a file.
std::vector<int> SendEntries(int operatorMode, const std::string& bytes);

// The engine reads the options as it would read the window's fields.
class OptionSettings : public EngineSettings {
 public:
  explicit OptionSettings(const StationOptions& options) : options_(options) {}
  const OperatorSettings& Operator() const override { return options_.settings; }
  std::string FreqText() const override { return options_.freqText; }
  std::string ShiftText() const override { return options_.shiftText; }
  std::string CardText() const override { return options_.cardText; }

 private:
  const StationOptions& options_;
};

}  // namespace tarnvik
