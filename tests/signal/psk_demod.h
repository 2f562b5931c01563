#pragma once

// The tests' way into the product receivers (src/receive) for whole recordings: the
// receivers know the transmitter's slot clock and the channel frequency, measure the
// carrier state at every slot boundary through a raised-cosine matched filter and
// turn the phase steps back into text. Slots are 256 sub-steps of 1/8000 s
// (31.25 Bd) unless a call says otherwise: 128 for 62.5 Bd, 64 for 125 Bd. A signal
// whose slots change length at boundaries of the shorter length (an identification
// in 32 ms Morse on a faster channel) reads on the grid of the shorter one.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "receive/phase_steps.h"
#include "receive/psk_receiver.h"

namespace tarnvik::testkit {

inline constexpr int kOffSymbol = kCarrierOffStep;
inline constexpr int kOnSymbol = kCarrierOnStep;

inline constexpr int kPsk31Slot = 256;

// First sample of every slot after the first, for a generator initialised at sample 0.
std::vector<std::size_t> SlotStarts(int sampleRate, std::size_t samples, int slotSubSteps = kPsk31Slot);

// Complex carrier state at each slot start (index i belongs to SlotStarts(...)[i]).
std::vector<std::complex<double>> BoundaryStates(const std::vector<double>& signal, int sampleRate,
                                                 double frequency, int slotSubSteps = kPsk31Slot);

// The symbol each slot sent: 0..3 phase steps of 90 degrees, kOffSymbol for a slot that
// ends with the carrier off, kOnSymbol for one that switches it on.
std::vector<int> SlotSymbols(const std::vector<std::complex<double>>& states, double onLevel);

// Varicode text from BPSK symbols (keep = 1, reversal = 0).
std::string DecodeBpsk(const std::vector<int>& symbols);
// Varicode text from QPSK symbols, through the most likely bits of the convolutional code.
std::string DecodeQpsk(const std::vector<int>& symbols);

// Whole receivers; the carrier amplitude of a steady state is A*sqrt(2)/2 before scaling.
std::string ReceiveBpsk(const std::vector<double>& signal, int sampleRate, double frequency,
                        double carrierLevel, int slotSubSteps = kPsk31Slot);
std::string ReceiveQpsk(const std::vector<double>& signal, int sampleRate, double frequency,
                        double carrierLevel, int slotSubSteps = kPsk31Slot);

// Key state (true = carrier on) at the end of every slot, for CW.
std::vector<bool> KeyStates(const std::vector<double>& signal, int sampleRate, double frequency,
                            double carrierLevel, int slotSubSteps = kPsk31Slot);

// Morse from key states read `perSlot` to a Morse slot: a dot keys two slots, a dash
// six; three slots up part elements, eight characters, eighteen words.
std::string DecodeMorse(const std::vector<bool>& keys, int perSlot = 1);

// The BPSK receiver fed in pieces of any length, for recordings too long to hold.
class BpskStream {
 public:
  BpskStream(int sampleRate, double frequency, double carrierLevel, int slotSubSteps = kPsk31Slot);
  BpskStream(const BpskStream&) = delete;
  BpskStream& operator=(const BpskStream&) = delete;
  ~BpskStream();

  void Feed(const std::int16_t* samples, std::size_t count);
  // The text decoded since the last Take.
  std::string Take();
  std::uint64_t SamplesFed() const;

 private:
  std::unique_ptr<PskReceiver> receiver_;
};

}  // namespace tarnvik::testkit
