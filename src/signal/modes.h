#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarnvik {

// Which of the symbol sources (symbol_sources.h) turns a mode's queue into symbols.
enum class SymbolSource : std::uint8_t { kBpsk, kQpsk, kCw };

// One mode the operator can choose. Every layer that offers, names, times or sends a
// mode reads it from its row.
struct ModeRow {
  int code;            // the channel mode, and the control code that selects it in a queue
  const char* name;    // as the window and the log show it
  const char* option;  // what --mode takes, in any case; also the window button's object name
  SymbolSource source;
  int slotSubSteps;       // sub-steps of 1/8000 s per symbol slot: 256 = 32 ms = 31.25 Bd
  double sideToneOffset;  // Hz from the carrier, 1.5 x the symbol rate
  const char* idWord;     // what the station identification names the mode
  // PSK goes back to the mode with a reversal preamble after the Morse; CW stays.
  bool returnsAfterId;
  // Hz the signal takes on the air, about twice the symbol rate plus the shaping: the
  // plan keeps channels this far apart and half of it inside the band.
  double bandwidthHz;

  double SymbolRate() const noexcept;
};

// The operator's modes, in the order of the window's buttons. MODE_SILENT is none.
std::span<const ModeRow> Modes() noexcept;

// Null for a code that is no operator mode.
const ModeRow* FindMode(int code) noexcept;
const ModeRow* FindModeByOption(std::string_view option) noexcept;

// The options in table order for help and error texts, e.g. "bpsk|qpsk|cw" or, with
// a last separator of " or ", "bpsk, qpsk or cw".
std::string ModeOptions(std::string_view separator, std::string_view lastSeparator);
inline std::string ModeOptions(std::string_view separator) { return ModeOptions(separator, separator); }

}  // namespace tarnvik
