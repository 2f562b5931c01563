#include "channel/sequences.h"

#include "signal/codes.h"
#include "signal/modes.h"
#include "signal/shaping.h"
#include "signal/station_id.h"

namespace tarnvik {
namespace {

constexpr int kFileIdles = 10;       // around a file, so it stands apart on the air
constexpr int kWelcomeIdles = 31;    // a preamble before the user's first words
constexpr int kSignOffCarrier = 15;  // slots of steady carrier before the identification
// Sub-steps of reversals after an RSID: half a second in every mode.
constexpr int kRsidPreambleSubSteps = 4000;
constexpr int CR = 13;
constexpr int LF = 10;

void AppendBytes(std::vector<int>& entries, std::string_view bytes) {
  for (const unsigned char c : bytes) entries.push_back(c);
}

}  // namespace

// The carrier comes on with reversals and not with CODE_CARRIER_ON: a few slots of
// steady carrier between reversals are a few 1 bits between 0s, which every receiver
// prints as a character ("e", "o").
std::vector<int> StartEntries(int mode) { return {mode, CODE_IDLE, CODE_ON}; }

std::vector<int> SwitchOnEntries(int mode) { return {mode, CODE_IDLE, CODE_IDLE, CODE_ON}; }

std::vector<int> FileEntries(const FileTransmission& file) {
  std::vector<int> entries = {CODE_FILE};
  if (file.header) {
    entries.insert(entries.end(), {CR, LF});
    AppendBytes(entries, *file.header);
  }
  if (file.body) {
    entries.reserve(entries.size() + file.body->size() + 2 * kFileIdles + 5);
    entries.push_back(CODE_FILE);
    entries.insert(entries.end(), kFileIdles, CODE_IDLE);
    entries.insert(entries.end(), {CR, LF});
    AppendBytes(entries, *file.body);
    entries.insert(entries.end(), kFileIdles, CODE_IDLE);
    entries.push_back(CODE_UNLOCK);
  }
  entries.push_back(CODE_ON);
  return entries;
}

std::vector<int> RsidEntries(int mode) {
  std::vector<int> entries = {CODE_RSID, mode};
  const ModeRow* row = FindMode(mode);
  const int slot = row ? row->slotSubSteps : kMaxSlotSubSteps;
  entries.insert(entries.end(), static_cast<std::size_t>(kRsidPreambleSubSteps / slot), CODE_IDLE);
  return entries;
}

std::vector<int> FileWithoutHeaderEntries(int mode, std::string_view bytes, bool rsid) {
  std::vector<int> entries = rsid ? RsidEntries(mode) : std::vector<int>{};
  const std::vector<int> start = StartEntries(mode);
  entries.insert(entries.end(), start.begin(), start.end());
  entries.reserve(entries.size() + bytes.size() + 2 * kFileIdles + 8);
  entries.push_back(CODE_FILE);
  entries.insert(entries.end(), kFileIdles, CODE_IDLE);
  entries.insert(entries.end(), {CR, LF});
  AppendBytes(entries, bytes);
  entries.insert(entries.end(), kFileIdles, CODE_IDLE);
  entries.insert(entries.end(), {CODE_UNLOCK, CODE_ON});
  return entries;
}

std::vector<int> WelcomeEntries(int mode) {
  std::vector<int> entries = {CODE_ON, mode};
  entries.insert(entries.end(), kWelcomeIdles, CODE_IDLE);
  return entries;
}

std::vector<int> SignOffEntries(const std::string& callsign, int channel, int mode) {
  std::vector<int> entries(kSignOffCarrier, CODE_CARRIER_ON);
  entries.push_back(CODE_CARRIER_OFF);
  const std::vector<int> id = StationIdEntries(callsign, channel, mode);
  entries.insert(entries.end(), id.begin(), id.end());
  entries.insert(entries.end(), {CODE_OFF, CODE_NOP});
  return entries;
}

std::vector<int> TextEntries(std::string_view bytes) {
  std::vector<int> entries;
  entries.reserve(bytes.size());
  AppendBytes(entries, bytes);
  return entries;
}

}  // namespace tarnvik
