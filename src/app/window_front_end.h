#pragma once

#include "station/station_files.h"
#include "station/station_options.h"

namespace tarnvik {

// The station in its window. Needs a QApplication; returns when the window has ended.
int RunWindow(const StationFiles& files, const StationOptions& options);

}  // namespace tarnvik
