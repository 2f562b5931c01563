#pragma once

#include <cstddef>
#include <string_view>

namespace tarnvik {

class SignalChannel;

// Engine thread, before a channel's first block (a render's --send): a file queued
// straight into the ring, as a schedule sends it without a header. False, with nothing
// queued, when it does not fit. rsid: the mode's RSID first.
bool PreloadFile(SignalChannel& generator, int mode, std::string_view bytes, bool rsid = false);

// The entries such a file takes in the ring, at most (with an RSID in the fastest mode).
std::size_t PreloadEntryCount(std::string_view bytes);

}  // namespace tarnvik
