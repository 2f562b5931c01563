#include "channel/preload.h"

#include "channel/sequences.h"
#include "signal/psk_gen.h"

namespace tarnvik {

bool PreloadFile(CPSKGen& generator, int mode, std::string_view bytes) {
  const std::vector<int> entries = FileWithoutHeaderEntries(mode, bytes);
  if (entries.size() > generator.Room()) return false;
  for (const int entry : entries) generator.Push(entry);
  return true;
}

std::size_t PreloadEntryCount(std::string_view bytes) { return FileWithoutHeaderEntries(0, bytes).size(); }

}  // namespace tarnvik
