#pragma once

#include "console/station_options.h"

namespace tarnvik {

// The station without a window, in real time: Run at start, the log also on stdout,
// messages as log and stderr lines. Stops on SIGINT or SIGTERM, or after
// options.durationSeconds (0: never), letting the queued audio play out, and exits 0;
// exits 1 when the engine ended itself after an audio error. Needs a QCoreApplication.
int RunHeadless(const StationOptions& options);

}  // namespace tarnvik
