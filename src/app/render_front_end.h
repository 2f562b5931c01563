#pragma once

#include <functional>
#include <ostream>

#include "station/station_files.h"
#include "station/station_options.h"

namespace tarnvik {

class StationAssembly;

// A look at the station while it renders (the window's screenshot): once after its
// start-up, before Run, and once when the render has played `atSeconds`.
struct RenderWatch {
  std::function<void(StationAssembly&)> started;
  double atSeconds = 0.0;
  std::function<void(StationAssembly&)> at;
};

// Renders options.durationSeconds of the whole station into options.wavPath as fast as
// the machine allows: the station on a driven clock, the real engine and sound output
// on a driven WAV device; timers, calendar time and audio advance together. Needs a
// QCoreApplication. Log lines go to out, messages to err. Returns the exit code.
int RunRender(const StationFiles& files, const StationOptions& options, std::ostream& out, std::ostream& err,
              const RenderWatch& watch = {});

}  // namespace tarnvik
