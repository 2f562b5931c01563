#include "modes.h"

#include <algorithm>
#include <cctype>

#include "codes.h"
#include "shaping.h"

namespace tarnvik {
namespace {

// Two to a row of the window's buttons: BPSK left, QPSK right, by rate; CW last.
// clang-format off
constexpr ModeRow kModes[] = {
    // code         name       option     source               slot  side tone  id word   returns  bandwidth  RSID  preamble
    {MODE_BPSK,    "BPSK31",  "bpsk",    SymbolSource::kBpsk, 256,  46.875,    "PSK31",  true,    60.0,      1,    32},
    {MODE_QPSK,    "QPSK31",  "qpsk",    SymbolSource::kQpsk, 256,  46.875,    "PSK31",  true,    60.0,      110,  32},
    {MODE_BPSK63,  "BPSK63",  "bpsk63",  SymbolSource::kBpsk, 128,  93.75,     "PSK63",  true,    120.0,     2,    64},
    {MODE_QPSK63,  "QPSK63",  "qpsk63",  SymbolSource::kQpsk, 128,  93.75,     "PSK63",  true,    120.0,     3,    64},
    {MODE_BPSK125, "BPSK125", "bpsk125", SymbolSource::kBpsk, 64,   187.5,     "PSK125", true,    240.0,     4,    128},
    {MODE_QPSK125, "QPSK125", "qpsk125", SymbolSource::kQpsk, 64,   187.5,     "PSK125", true,    240.0,     5,    128},
    {MODE_CW,      "CW",      "cw",      SymbolSource::kCw,   256,  46.875,    "PSK31",  false,   50.0,      26,   0},
};
// clang-format on

// A mode's code is also the control code that selects it in a queue.
static_assert(MODE_BPSK == CODE_BPSK && MODE_QPSK == CODE_QPSK && MODE_CW == CODE_CW && MODE_BPSK63 == CODE_BPSK63 &&
              MODE_QPSK63 == CODE_QPSK63 && MODE_BPSK125 == CODE_BPSK125 && MODE_QPSK125 == CODE_QPSK125);

// The engine indexes profiles by k below the slot length, so a row with a length
// shaping has no profiles for must not build.
static_assert(std::ranges::all_of(kModes, [](const ModeRow& m) { return SlotLengthSupported(m.slotSubSteps); }));

// Every PSK preamble lasts the same 8192 sub-steps, 1.024 s.
static_assert(std::ranges::all_of(kModes, [](const ModeRow& m) {
  return m.source == SymbolSource::kCw ? m.preambleSymbols == 0 : m.preambleSymbols * m.slotSubSteps == 8192;
}));

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

double ModeRow::SymbolRate() const noexcept { return static_cast<double>(kSubStepsPerSecond) / slotSubSteps; }

std::span<const ModeRow> Modes() noexcept { return kModes; }

const ModeRow* FindMode(int code) noexcept {
  for (const ModeRow& m : kModes) {
    if (m.code == code) return &m;
  }
  return nullptr;
}

const ModeRow* FindModeByOption(std::string_view option) noexcept {
  for (const ModeRow& m : kModes) {
    if (SameIgnoringCase(m.name, option) || SameIgnoringCase(m.option, option)) return &m;
  }
  return nullptr;
}

std::string ModeNames(std::string_view separator, std::string_view lastSeparator) {
  std::string joined;
  const std::size_t count = std::size(kModes);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) joined += i + 1 == count ? lastSeparator : separator;
    joined += kModes[i].name;
  }
  return joined;
}

}  // namespace tarnvik
