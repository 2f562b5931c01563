#pragma once

#include <functional>
#include <ostream>

#include "console/station_options.h"

namespace tarnvik {

class Panel;
class Station;

// A look at the station while it renders (the window's screenshot): once after its
// start-up, before Run, and once when the render has played `atSeconds`.
struct RenderWatch {
  std::function<void(Station&, Panel&)> started;
  double atSeconds = 0.0;
  std::function<void(Station&, Panel&)> at;
};

// Renders options.durationSeconds of the whole station into options.wavPath as fast as
// the machine allows: the station on a driven clock, the real engine and sound output
// on a driven WAV device; timers, calendar time and audio advance together. Needs a
// QCoreApplication. Log lines go to out, messages to err. Returns the exit code.
int RunRender(const StationOptions& options, std::ostream& out, std::ostream& err, const RenderWatch& watch = {});

}  // namespace tarnvik
