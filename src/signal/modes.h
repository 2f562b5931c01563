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
  int code;          // the channel mode, and the control code that selects it in a queue
  const char* name;  // as the window, the log and --mode (in any case) name it
  // The window button's object name, which --mode takes as well: bpsk, qpsk and cw, as
  // the three-mode program named BPSK31, QPSK31 and CW (scripts still use them), and
  // the name in lower case for the others.
  const char* option;
  SymbolSource source;
  int slotSubSteps;  // sub-steps of 1/8000 s per symbol slot: 256 = 32 ms = 31.25 Bd
  // Hz from the carrier, 1.5 x the symbol rate: they keep their place in the spectrum
  // of reversals, and so their distance from the signal, at every rate.
  double sideToneOffset;
  // What the station identification names the mode: the rate alone, as "PSK31" has
  // always named QPSK31 (and a CW channel) too.
  const char* idWord;
  // PSK goes back to the mode with a reversal preamble after the Morse; CW stays.
  bool returnsAfterId;
  // Hz the signal takes on the air, about twice the symbol rate plus the shaping: the
  // plan keeps channels this far apart and half of it inside the band.
  double bandwidthHz;
  int rsid;  // the mode's number in the RSID list, that receivers identify it by
  // Reversals a receiver needs to find the phase and the clock, a little over a second,
  // before the first character after the carrier comes up; none in CW.
  int preambleSymbols;

  double SymbolRate() const noexcept;
};

// The operator's modes, in the order of the window's buttons. MODE_SILENT is none.
std::span<const ModeRow> Modes() noexcept;

// Null for a code that is no operator mode.
const ModeRow* FindMode(int code) noexcept;
// By its name or its option, in any case.
const ModeRow* FindModeByOption(std::string_view option) noexcept;

// The names in table order for help and error texts, e.g. "BPSK31|QPSK31|...|CW" or,
// with a last separator of " or ", "BPSK31, QPSK31, ... or CW".
std::string ModeNames(std::string_view separator, std::string_view lastSeparator);
inline std::string ModeNames(std::string_view separator) { return ModeNames(separator, separator); }

}  // namespace tarnvik
