#include "station_id.h"

#include <cstdio>

#include "codes.h"
#include "modes.h"

namespace tarnvik {

std::string StationIdText(const std::string& callsign, int channel, int mode) {
  const ModeRow* named = FindMode(mode);
  char text[256];
  std::snprintf(text, sizeof text, "\nde %s %s %s/Ch%i\n", callsign.c_str(), callsign.c_str(),
                (named ? *named : Modes().front()).idWord, channel + 1);
  return text;
}

std::vector<int> StationIdEntries(const std::string& callsign, int channel, int homeMode) {
  std::vector<int> entries = {'\n', '\n'};
  entries.insert(entries.end(), 32, CODE_CARRIER_ON);
  entries.insert(entries.end(), {CODE_CARRIER_OFF, CODE_ID, CODE_CW, ' ', ' ', ' '});
  for (const unsigned char c : StationIdText(callsign, channel, homeMode)) entries.push_back(c);
  const ModeRow* mode = FindMode(homeMode);
  if (mode == nullptr) return entries;
  if (mode->returnsAfterId) {
    // Reversals from the first slot: in QPSK a carrier-on code here would be a phase
    // step outside the code.
    entries.insert(entries.end(), {mode->code, CODE_UNLOCK});
    entries.insert(entries.end(), 33, CODE_IDLE);
  } else {
    // Without it the lock would stay busy and the channel's schedule would wait forever.
    entries.push_back(CODE_UNLOCK);
  }
  return entries;
}

}  // namespace tarnvik
