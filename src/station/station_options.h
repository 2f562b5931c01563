#pragma once

#include <string>
#include <vector>

#include "engine/engine_config.h"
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
  int telnetPortBase = 6000;     // channel 1's port; 0: no telnet gateway
  std::string telnetBind;        // the address the ports listen on; empty: all
  // The web console: "ADDRESS:PORT", empty for none; TLS with both PEM files; plain
  // HTTP beyond loopback only when insecure.
  std::string webAddress;
  std::string webCert;
  std::string webKey;
  bool webInsecure = false;
  // The metrics listener without the console: "ADDRESS:PORT", empty for none; scrapes
  // from elsewhere than this machine need the first line of the token file as a bearer
  // token (the console's /metrics as well).
  std::string metricsAddress;
  std::string metricsTokenFile;
  std::string workdir;
  bool enable = true;
  std::string wavPath;
  double durationSeconds = 0.0;
  std::string start;  // "YYYY-MM-DD HH:MM:SS" of the driven clock; empty: now
  std::vector<ChannelSend> sends;
  // Lines for the operator log before the station's own: where the station is, what
  // Station.ini could not give.
  std::vector<std::string> notes;
};

// The settings as the window's initialisation leaves them: gains, side tone, drift.
void ApplySettingSetters(OperatorSettings& settings);

// The engine's configuration from the options, read as the window's fields would be.
EngineConfig ConfigOf(const StationOptions& options);

}  // namespace tarnvik
