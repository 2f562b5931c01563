#pragma once

#include <string>

#include "station/settings_description.h"

namespace tarnvik {

// The manual page tarnvik(1) in roff, its options from the table --help prints.
// The options and the Station.ini keys come from the settings' description.
std::string ManPage(const std::string& version, SettingsDescription settings = StationSettings());

}  // namespace tarnvik
