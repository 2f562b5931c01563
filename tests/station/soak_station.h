#pragma once

// The scratch station a soak runs: the example station, with schedules on all sixteen
// channels, a master list that loops, a timetable that acts every few minutes and
// telnet codes of its own.

#include <QString>
#include <string>
#include <vector>

namespace tarnvik::soak {

inline constexpr const char* kBannedAddress = "127.0.0.2";
// The example's codes are placeholders; the soak gives its station codes of its own,
// with the example's masks: channels 1 and 2, and every channel.
inline constexpr const char* kWriterCode = "SoakWriter12";
inline constexpr const char* kSysopCode = "SoakSysop";

struct StationFiles {
  bool ok = false;
  std::string error;
  // Per channel, the lines of the files its schedule sends, as they go on the air.
  std::vector<std::vector<std::string>> fileLines;
};

StationFiles WriteStation(const QString& example, const QString& dir);

}  // namespace tarnvik::soak
