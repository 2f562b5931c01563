#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnvik {

// The queue entries of each named operation on a channel. Pure: the channel layer
// queues them, the tests read them.

// A schedule entry about to go out: the channel's mode, a reversal (the carrier on),
// status on.
std::vector<int> StartEntries(int mode);
// The operator's TX ON: the mode, two reversals, on.
std::vector<int> SwitchOnEntries(int mode);

// A transmit file: the header with its macros expanded (none when header.txt could not
// be opened) and the file's bytes (none when it could not be opened), framed by the
// status codes, a short idle on either side of the text and the unlock behind it.
struct FileTransmission {
  std::optional<std::string> header;
  std::optional<std::string> body;
};
std::vector<int> FileEntries(const FileTransmission& file);

// A file queued at the start of a render, as a schedule sends it without a header; with
// rsid, the mode's RSID before the carrier comes on.
std::vector<int> FileWithoutHeaderEntries(int mode, std::string_view bytes, bool rsid = false);

// The RSID of the channel's mode when the station's turn comes (from silence when the
// channel was off), then the mode with a preamble of reversals for the receiver that
// has just switched to it.
std::vector<int> RsidEntries(int mode);

// A remote user with write permission logged in on a channel that was off.
std::vector<int> WelcomeEntries(int mode);
// A logged-in remote user left: a steady carrier, the identification, then off.
std::vector<int> SignOffEntries(const std::string& callsign, int channel, int mode);

std::vector<int> TextEntries(std::string_view bytes);

}  // namespace tarnvik
