#pragma once

#include <QByteArray>
#include <cstdint>

#include "station/station_files.h"
#include "station/station_options.h"

namespace tarnvik {

// The station without a window, in real time: Run at start, the log also on stdout,
// messages as log and stderr lines. SIGHUP reads the station's files again. Stops on
// SIGINT or SIGTERM (the Stop line names it), or after
// options.durationSeconds (0: never), letting the queued audio play out, and exits 0;
// exits 1 when the engine ended itself after an audio error, or when the WAV file or
// the operator log's file could not be written. Needs a QCoreApplication.
int RunHeadless(const StationFiles& files, const StationOptions& options);

// Once a minute on stdout: the mix's peak over the minute and the clipped blocks.
inline constexpr int kPeakReportMs = 60000;
QByteArray PeakReport(int peak, std::uint64_t clippedBlocks);

}  // namespace tarnvik
