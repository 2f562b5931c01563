#pragma once

#include <QString>
#include <span>
#include <string>
#include <vector>

#include "console/station_options.h"

namespace tarnvik {

// The settings a station keeps between runs of the program, in its directory.
inline constexpr const char* kStationIniFile = "Station.ini";

// One key of the file: its name and how its value is written from the options and read
// into them. The value takes what the command line's option takes.
struct StationIniKey {
  const char* name;
  QString (*write)(const StationOptions& options);
  // False, with why and the options left as they were, for a value the option refuses.
  bool (*read)(const QString& value, StationOptions& options, QString& why);
};

std::span<const StationIniKey> StationIniKeys();

// Reads the file over options, the defaults at start-up. A missing file leaves them; a
// value that cannot be read leaves its key as it was, with a log line in notes.
void ReadStationIni(const QString& path, StationOptions& options, std::vector<std::string>& notes);

// Writes every key, keeping the keys of the file it does not know. False with why.
bool WriteStationIni(const QString& path, const StationOptions& options, QString& why);

}  // namespace tarnvik
