#pragma once

#include <ostream>

#include "console/station_options.h"

namespace tarnvik {

// Renders options.durationSeconds of the station's output into options.wavPath as
// fast as the machine allows: the real engine and sound output on a driven WAV
// device. Log lines go to out, messages to err. Returns the process exit code.
int RunRender(const StationOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tarnvik
