#pragma once

#include <ostream>

#include "console/station_options.h"

namespace tarnvik {

// Renders options.durationSeconds of the whole station into options.wavPath as fast as
// the machine allows: the station on a driven clock, the real engine and sound output
// on a driven WAV device; timers, calendar time and audio advance together. Needs a
// QCoreApplication. Log lines go to out, messages to err. Returns the exit code.
int RunRender(const StationOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tarnvik
