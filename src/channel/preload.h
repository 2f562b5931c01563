#pragma once

#include <cstddef>
#include <string_view>

namespace tarnvik {

class CPSKGen;

// Engine thread, before a channel's first block (a render's --send): a file queued
// straight into the ring, as a schedule sends it without a header. False, with nothing
// queued, when it does not fit.
bool PreloadFile(CPSKGen& generator, int mode, std::string_view bytes);

// The entries such a file takes in the ring.
std::size_t PreloadEntryCount(std::string_view bytes);

}  // namespace tarnvik
