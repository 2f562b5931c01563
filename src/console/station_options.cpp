/*
 * Prepares what a station starts with, running the operator settings through their setters and
 * wrapping a file's bytes in the entries that send them.
 */
#include "console/station_options.h"

#include "engine/proc_thread.h"

namespace tarnvik {

void ApplySettingSetters(OperatorSettings& settings) {
  ApplyGain(settings, g_mixLock);
  ApplySideTone(settings, g_mixLock);
  BoundDrift(settings);
}

std::vector<int> SendEntries(int operatorMode, const std::string& bytes) {
  std::vector<int> entries = {operatorMode, CODE_CARRIER_ON, CODE_ON, CODE_FILE};
  // The 30 covers the 28 entries around the bytes: 4 ahead, 10 idles, CR, LF, 10 idles, 2 closing.
  entries.reserve(bytes.size() + 30);
  entries.insert(entries.end(), 10, CODE_IDLE);
  entries.push_back('\r');
  entries.push_back('\n');
  for (unsigned char c : bytes) entries.push_back(c);
  entries.insert(entries.end(), 10, CODE_IDLE);
  entries.push_back(CODE_UNLOCK);
  entries.push_back(CODE_ON);
  return entries;
}

}  // namespace tarnvik
