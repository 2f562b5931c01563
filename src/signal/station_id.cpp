#include "station_id.h"

#include <cstdio>

#include "codes.h"

namespace tarnvik {

std::string StationIdText(const std::string& callsign, int channel) {
  char text[256];
  std::snprintf(text, sizeof text, "\nde %s %s PSK31/Ch%i\n", callsign.c_str(), callsign.c_str(), channel + 1);
  return text;
}

std::vector<int> StationIdEntries(const std::string& callsign, int channel, int homeMode) {
  std::vector<int> entries = {'\n', '\n'};
  entries.insert(entries.end(), 32, CODE_CARRIER_ON);
  entries.insert(entries.end(), {CODE_CARRIER_OFF, CODE_ID, CODE_CW, ' ', ' ', ' '});
  for (const unsigned char c : StationIdText(callsign, channel)) entries.push_back(c);
  if (homeMode == MODE_BPSK || homeMode == MODE_QPSK) {
    entries.insert(entries.end(), {homeMode, CODE_UNLOCK, CODE_CARRIER_ON});
    entries.insert(entries.end(), 32, CODE_IDLE);
  } else if (homeMode == MODE_CW) {
    // Without it the lock would stay busy and the channel's schedule would wait forever.
    entries.push_back(CODE_UNLOCK);
  }
  return entries;
}

}  // namespace tarnvik
