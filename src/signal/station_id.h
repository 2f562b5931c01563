#pragma once

#include <string>
#include <vector>

namespace tarnvik {

// "\nde CALL CALL PSK31/ChN\n" with the word of the channel's mode, cut at 255 characters.
std::string StationIdText(const std::string& callsign, int channel, int mode);

// The queue entries of one identification of channel index `channel`: two line feeds in
// the present mode, a second of steady carrier, the text in Morse, then back to the
// home mode with a preamble of reversals. The channel's lock is busy from the moment
// these are queued until the engine takes the CODE_UNLOCK among them.
std::vector<int> StationIdEntries(const std::string& callsign, int channel, int homeMode);

}  // namespace tarnvik
