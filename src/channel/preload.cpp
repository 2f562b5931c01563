/*
 * Queues a whole file into a generator's ring.
 */
#include "channel/preload.h"

#include "channel/sequences.h"
#include "signal/codes.h"
#include "signal/signal_channel.h"

namespace tarnvik {

bool PreloadFile(SignalChannel& generator, int mode, std::string_view bytes, bool rsid) {
  const std::vector<int> entries = FileWithoutHeaderEntries(mode, bytes, rsid);
  if (entries.size() > generator.Room()) return false;
  for (const int entry : entries) generator.Push(entry);
  return true;
}

std::size_t PreloadEntryCount(std::string_view bytes) {
  // Besides the bytes there are 28 framing entries, plus the RSID's 2 and its 4000 / slot idles,
  // which grow as slots shorten.
  return FileWithoutHeaderEntries(MODE_QPSK125, bytes, true).size();
}

}  // namespace tarnvik
