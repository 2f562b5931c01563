#pragma once

#include <cstdint>

#include "codes.h"
#include "morse.h"
#include "varicode.h"

namespace tarnvik {

// The registers the three symbol sources share. Producers switch modes only between
// messages, so sharing them is harmless.
struct SymbolRegisters {
  std::uint16_t shift = 0;  // BPSK: bits to send; QPSK: bits sent (newest in bit 0); CW: groups
  std::uint16_t data = 0;   // QPSK: bits to send
  bool endOfCharacter = true;
  std::uint8_t lastBpsk = SYMBOL_CARRIER_OFF;
  // A steady carrier next to a character still gets the two 0 bits that separate
  // characters, or receivers run the character into the carrier.
  bool afterCharacter = false;    // a character's bits ended, its closing 0 follows
  bool leadIn = false;            // BPSK: one more reversal before the character's bits
  bool carrierOnPending = false;  // BPSK: the carrier steadies one slot late
  int keyerState = 0;  // 0 ready, 1 key down, 2 key up
  int slotCount = 0;
  std::uint8_t lastKeyer = SYMBOL_CARRIER_OFF;
};

// Convolutional code, constraint length 5, indexed by the five newest bits.
inline constexpr std::uint8_t kQpskCode[32] = {2, 1, 3, 0, 3, 0, 2, 1, 0, 3, 1, 2, 1, 2, 0, 3,
                                               1, 2, 0, 3, 0, 3, 1, 2, 3, 0, 2, 1, 2, 1, 3, 0};

// Each source runs once per symbol boundary and returns a symbol code 0..5. `pop`
// is bool(int& entry): the channel queue's Pop with its effects applied.

// A 1 bit keeps the phase, a 0 bit reverses it; an empty queue repeats the last symbol.
template <class PopFn>
int BpskSymbol(SymbolRegisters& r, PopFn&& pop) noexcept {
  if (r.carrierOnPending) {
    r.carrierOnPending = false;
    r.lastBpsk = SYMBOL_CARRIER_ON;
    return r.lastBpsk;
  }
  if (r.leadIn) {
    r.leadIn = false;
    r.lastBpsk = SYMBOL_REVERSE;
    return SYMBOL_REVERSE;
  }
  if (r.shift != 0) {
    const int symbol = (r.shift & 0x8000) ? SYMBOL_KEEP : SYMBOL_REVERSE;
    r.shift = static_cast<std::uint16_t>(r.shift << 1);
    if (r.shift == 0) r.endOfCharacter = r.afterCharacter = true;
    r.lastBpsk = static_cast<std::uint8_t>(symbol);
    return symbol;
  }
  if (r.endOfCharacter) {
    r.endOfCharacter = false;
    r.lastBpsk = SYMBOL_REVERSE;
    return SYMBOL_REVERSE;
  }
  const bool afterCharacter = r.afterCharacter;
  r.afterCharacter = false;
  int entry = 0;
  if (!pop(entry)) return r.lastBpsk;
  if (IsCharacter(entry)) {
    r.leadIn = r.lastBpsk == SYMBOL_CARRIER_ON;
    r.shift = Varicode()[entry];
    r.lastBpsk = SYMBOL_REVERSE;
  } else if (entry == CODE_IDLE) {
    r.lastBpsk = SYMBOL_REVERSE;
  } else if (entry == CODE_CARRIER_ON) {
    r.carrierOnPending = afterCharacter;
    r.lastBpsk = afterCharacter ? SYMBOL_REVERSE : SYMBOL_CARRIER_ON;
  } else if (entry == CODE_CARRIER_OFF) {
    r.lastBpsk = SYMBOL_CARRIER_OFF;
  }
  return r.lastBpsk;
}

// The bit entered in a slot shows in the symbol of the next slot; an empty queue
// feeds zeros, so an idle channel sends reversals. A steady carrier is a run of 1
// bits, as in BPSK, fed through the code like any other: five slots on, the phase
// stands still. Receivers read it as the 1 bits it is, where phase steps outside
// the code would blur the character before it.
template <class PopFn>
int QpskSymbol(SymbolRegisters& r, PopFn&& pop) noexcept {
  const int symbol = kQpskCode[r.shift & 0x1F];
  r.shift = static_cast<std::uint16_t>(r.shift << 1);
  if (r.data != 0) {
    if (r.data & 0x8000) r.shift |= 1;
    r.data = static_cast<std::uint16_t>(r.data << 1);
    if (r.data == 0) r.endOfCharacter = r.afterCharacter = true;
    return symbol;
  }
  if (r.endOfCharacter) {
    r.endOfCharacter = false;
    return symbol;
  }
  const bool afterCharacter = r.afterCharacter;
  r.afterCharacter = false;
  int entry = 0;
  if (!pop(entry) || entry == CODE_IDLE) {
    r.data = 0;
    return symbol;
  }
  if (IsCharacter(entry)) {
    // Out of a steady carrier (a 1 went in last slot) the character needs a second
    // leading 0 as well; codes are never longer than 12 bits, so one more fits.
    const bool afterCarrier = (r.shift & 2) != 0;
    r.data = afterCarrier ? static_cast<std::uint16_t>(Varicode()[entry] >> 1) : Varicode()[entry];
    return symbol;
  }
  if (entry == CODE_CARRIER_ON) {
    if (!afterCharacter) r.shift |= 1;  // else the character's second 0 goes in first
    return symbol;
  }
  if (entry == CODE_CARRIER_OFF) return SYMBOL_CARRIER_OFF;
  return symbol;
}

// Morse on the 32 ms slot: dot 2 slots down, dash 6, 3 up after each element, 5 up
// for the end of a character. The next entry is fetched in the boundary that finds
// the groups used up.
template <class PopFn>
int CwSymbol(SymbolRegisters& r, PopFn&& pop) noexcept {
  if (r.shift == 0 && r.keyerState == 0) {
    int entry = 0;
    if (pop(entry) && IsCharacter(entry)) {
      const int upper = (entry >= 'a' && entry <= 'z') ? entry - 'a' + 'A' : entry;
      r.shift = MorseCode(upper);
    }
    r.keyerState = 0;
  }
  int symbol = SYMBOL_CARRIER_OFF;
  switch (r.keyerState) {
    case 0: {
      const int group = r.shift >> 14;
      r.shift = static_cast<std::uint16_t>(r.shift << 2);
      if (group == 1) {
        r.slotCount = 2;
        r.keyerState = 1;
        symbol = SYMBOL_CARRIER_ON;
      } else if (group == 2) {
        r.slotCount = 6;
        r.keyerState = 1;
        symbol = SYMBOL_CARRIER_ON;
      } else if (group == 3) {
        r.slotCount = 4;
        r.keyerState = 2;
      }
      break;
    }
    case 1:
      if (--r.slotCount > 0) {
        symbol = r.lastKeyer;
      } else {
        r.slotCount = 2;
        r.keyerState = 2;
      }
      break;
    default:
      if (--r.slotCount > 0) {
        symbol = r.lastKeyer;
      } else {
        r.keyerState = 0;
      }
      break;
  }
  r.lastKeyer = static_cast<std::uint8_t>(symbol);
  return symbol;
}

}  // namespace tarnvik
