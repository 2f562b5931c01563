#include "modes.h"

#include <algorithm>
#include <cctype>

#include "codes.h"
#include "shaping.h"

namespace tarnvik {
namespace {

// clang-format off
constexpr ModeRow kModes[] = {
    // code      name    option  source               slot  side tone  id word  returns  bandwidth
    {MODE_BPSK, "BPSK", "bpsk", SymbolSource::kBpsk, 256,  46.875,    "PSK31", true,    60.0},
    {MODE_QPSK, "QPSK", "qpsk", SymbolSource::kQpsk, 256,  46.875,    "PSK31", true,    60.0},
    {MODE_CW,   "CW",   "cw",   SymbolSource::kCw,   256,  46.875,    "PSK31", false,   50.0},
};
// clang-format on

// The engine indexes profiles by k below the slot length, so a row with a length
// shaping has no profiles for must not build.
static_assert(std::ranges::all_of(kModes, [](const ModeRow& m) { return SlotLengthSupported(m.slotSubSteps); }));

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
    if (SameIgnoringCase(m.option, option)) return &m;
  }
  return nullptr;
}

std::string ModeOptions(std::string_view separator, std::string_view lastSeparator) {
  std::string joined;
  const std::size_t count = std::size(kModes);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) joined += i + 1 == count ? lastSeparator : separator;
    joined += kModes[i].option;
  }
  return joined;
}

}  // namespace tarnvik
