#pragma once

// A small coherent receiver for the tests: it knows the transmitter's slot clock and
// the channel frequency, measures the carrier state at every slot boundary through a
// raised-cosine matched filter and turns the phase steps back into text. Slots are
// 256 sub-steps of 1/8000 s (31.25 Bd) unless a call says otherwise: 128 for 62.5 Bd,
// 64 for 125 Bd. A signal whose slots change length at boundaries of the shorter
// length (an identification in 32 ms Morse on a faster channel) reads on the grid of
// the shorter one.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace tarnvik::testkit {

inline constexpr int kOffSymbol = 4;
inline constexpr int kOnSymbol = 5;

inline constexpr int kPsk31Slot = 256;

// First sample of every slot after the first, for a generator initialised at sample 0.
std::vector<std::size_t> SlotStarts(int sampleRate, std::size_t samples, int slotSubSteps = kPsk31Slot);

// Complex carrier state at each slot start (index i belongs to starts[i]).
std::vector<std::complex<double>> BoundaryStates(const std::vector<double>& signal, int sampleRate,
                                                 double frequency, const std::vector<std::size_t>& starts);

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

// ReceiveBpsk fed in pieces of any length, for recordings too long to hold: it keeps
// only the samples of the two slots around the next boundary and the decoder's state.
class BpskStream {
 public:
  BpskStream(int sampleRate, double frequency, double carrierLevel, int slotSubSteps = kPsk31Slot);
  BpskStream(const BpskStream&) = delete;
  BpskStream& operator=(const BpskStream&) = delete;
  ~BpskStream();

  void Feed(const std::int16_t* samples, std::size_t count);
  // The text decoded since the last Take.
  std::string Take();
  std::uint64_t SamplesFed() const { return fed_; }

 private:
  struct Reader;
  void Boundary(std::uint64_t next);

  double inverse_;
  int slotSubSteps_;
  double carrierLevel_;
  std::complex<double> turn_;
  std::complex<double> mixer_ = 1.0;
  double t_ = 0.0;
  int k_ = 0;
  std::uint64_t fed_ = 0;
  std::uint64_t first_ = 0;     // the sample index of baseband_.front()
  std::uint64_t previous_ = 0;  // the boundary before the pending one (0 at the start)
  std::uint64_t centre_ = 0;    // the pending boundary, 0 before the first
  std::deque<std::complex<double>> baseband_;
  std::complex<double> lastState_;
  bool haveState_ = false;
  std::unique_ptr<Reader> reader_;
};

}  // namespace tarnvik::testkit
