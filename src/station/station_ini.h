#pragma once

#include <QString>
#include <string>
#include <vector>

#include "station/settings_description.h"
#include "station/station_options.h"

namespace tarnvik {

// The settings a station keeps between runs of the program, in its directory: every
// setting of the description with a Station.ini key, its value as its option takes it.
inline constexpr const char* kStationIniFile = "Station.ini";

// Reads the file over options, the defaults at start-up. A missing file leaves them; a
// value that cannot be read leaves its key as it was, with a log line in notes. shownPath:
// the file as the notes name it.
void ReadStationIni(const QString& path, StationOptions& options, std::vector<std::string>& notes,
                    const QString& shownPath = {}, SettingsDescription settings = StationSettings());

// Writes every key, keeping the keys of the file it does not know. False with why.
bool WriteStationIni(const QString& path, const StationOptions& options, QString& why,
                     SettingsDescription settings = StationSettings());

}  // namespace tarnvik
