#pragma once

#include "console/station_options.h"

namespace tarnvik {

// The station in its window. Needs a QApplication; returns when the window has ended.
int RunWindow(const StationOptions& options);

}  // namespace tarnvik
