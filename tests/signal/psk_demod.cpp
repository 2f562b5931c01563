/*
 * Runs recordings, or symbols and key states already measured, through the product receivers and
 * decoders and hands back plain vectors and text. Samples take one of two ways: through a whole
 * PskReceiver straight to text, or through a SlotStateMeter to one carrier state per slot
 * boundary, from which phase steps or key states are derived and then decoded separately. Both
 * ways share the same draining of received characters. A receiver or decoder is configured first,
 * then fed in order, then finished, because the end of the input may still release text.
 * BpskStream keeps its receiver between calls and is never finished.
 */
#include "psk_demod.h"

#include <algorithm>
#include <array>
#include <span>

#include "receive/morse_reader.h"
#include "receive/psk_decoder.h"
#include "receive/psk_receiver.h"
#include "receive/slot_states.h"
#include "signal/modes.h"

namespace tarnvik::testkit {
namespace {

// The table's first row of a family, on slots of the length asked for.
ModeRow RowOf(SymbolSource source, int slotSubSteps) {
  // The search result is used unchecked, so the mode table must hold a row for the source asked
  // for. The row is copied, which lets the slot length be changed without touching the table.
  const auto modes = Modes();
  ModeRow row = *std::find_if(modes.begin(), modes.end(), [&](const ModeRow& m) { return m.source == source; });
  row.slotSubSteps = slotSubSteps;
  return row;
}

// A receiver's characters, or a decoder's, as text.
template <class Source>
std::string TakeText(Source& source) {
  std::string text;
  std::array<ReceivedCharacter, 256> block;
  // Take hands over at most 256 characters at a time, so it is called until it returns none;
  // longer text is joined from several blocks.
  for (std::size_t n; (n = source.Take(block)) > 0;) {
    for (std::size_t i = 0; i < n; ++i) text += static_cast<char>(block[i].byte);
  }
  return text;
}

// In pieces the receiver's ring holds, however long the recording.
std::string ReceiveWhole(Receiver& receiver, const std::vector<double>& signal) {
  std::string text;
  constexpr std::size_t kPiece = 1 << 16;
  // A recording of 100000 samples goes in as 65536 and then 34464. Taking the text after each
  // piece keeps characters from piling up in the receiver.
  for (std::size_t at = 0; at < signal.size(); at += kPiece) {
    receiver.Feed(std::span<const double>(signal).subspan(at, std::min(kPiece, signal.size() - at)));
    text += TakeText(receiver);
  }
  // Finish must come before the last take, or characters released only at the end of the input
  // would be lost.
  receiver.Finish();
  return text + TakeText(receiver);
}

std::string Receive(SymbolSource source, const std::vector<double>& signal, int sampleRate, double frequency,
                    double carrierLevel, int slotSubSteps) {
  PskReceiver receiver;
  // A refused configuration gives a text that can be told from an empty reception, so a test that
  // expects silence does not pass by mistake.
  if (!receiver.Configure(RowOf(source, slotSubSteps), sampleRate, frequency, carrierLevel)) return "(no receiver)";
  return ReceiveWhole(receiver, signal);
}

std::vector<SlotState> StatesOf(const std::vector<double>& signal, int sampleRate, double frequency,
                                int slotSubSteps) {
  std::vector<SlotState> states;
  SlotStateMeter meter;
  if (!meter.Configure(sampleRate, frequency, slotSubSteps)) return states;
  SlotState state;
  for (const double x : signal) {
    // Step fills the state only when it returns true, at a boundary; between boundaries nothing is
    // stored.
    if (meter.Step(x, state)) states.push_back(state);
  }
  // The end of the recording can complete one more state, so the result may be one longer than the
  // boundaries met by Step.
  if (meter.Finish(state)) states.push_back(state);
  return states;
}

std::string Decode(bool qpsk, const std::vector<int>& symbols) {
  PskDecoder decoder;
  decoder.Configure(qpsk);
  ReceivedCharacters received;
  // Room for one character per symbol and one more, because nothing is taken out until the decoder
  // has finished.
  received.Allocate(symbols.size() + 1);
  for (std::size_t i = 0; i < symbols.size(); ++i) decoder.Step(symbols[i], i, received);
  decoder.Finish(received);
  return TakeText(received);
}

}  // namespace

std::vector<std::size_t> SlotStarts(int sampleRate, std::size_t samples, int slotSubSteps) {
  std::vector<std::size_t> starts;
  SlotClock clock;
  clock.Configure(sampleRate, slotSubSteps);
  for (std::size_t i = 0; i < samples; ++i) {
    // The clock answers on the last sample of a slot, so the next slot starts one later: 256, 512
    // and so on at 8000 Hz. A boundary on the very last sample gives a start equal to `samples`,
    // one past the recording.
    if (clock.Step()) starts.push_back(i + 1);
  }
  return starts;
}

std::vector<std::complex<double>> BoundaryStates(const std::vector<double>& signal, int sampleRate,
                                                 double frequency, int slotSubSteps) {
  std::vector<std::complex<double>> values;
  for (const SlotState& s : StatesOf(signal, sampleRate, frequency, slotSubSteps)) values.push_back(s.value);
  return values;
}

std::vector<int> SlotSymbols(const std::vector<std::complex<double>>& states, double onLevel) {
  std::vector<int> symbols;
  // Each symbol needs the state before and after it, so n states give n - 1 symbols, and none or
  // one give an empty list. Symbol i leads from state i to state i + 1.
  for (std::size_t n = 1; n < states.size(); ++n) symbols.push_back(PhaseStep(states[n - 1], states[n], onLevel));
  return symbols;
}

std::string DecodeBpsk(const std::vector<int>& symbols) { return Decode(false, symbols); }

std::string DecodeQpsk(const std::vector<int>& symbols) { return Decode(true, symbols); }

std::string ReceiveBpsk(const std::vector<double>& signal, int sampleRate, double frequency, double carrierLevel,
                        int slotSubSteps) {
  return Receive(SymbolSource::kBpsk, signal, sampleRate, frequency, carrierLevel, slotSubSteps);
}

std::string ReceiveQpsk(const std::vector<double>& signal, int sampleRate, double frequency, double carrierLevel,
                        int slotSubSteps) {
  return Receive(SymbolSource::kQpsk, signal, sampleRate, frequency, carrierLevel, slotSubSteps);
}

std::vector<bool> KeyStates(const std::vector<double>& signal, int sampleRate, double frequency,
                            double carrierLevel, int slotSubSteps) {
  std::vector<bool> keys;
  for (const SlotState& s : StatesOf(signal, sampleRate, frequency, slotSubSteps)) {
    keys.push_back(CarrierOn(s.value, carrierLevel));
  }
  return keys;
}

std::string DecodeMorse(const std::vector<bool>& keys, int perSlot) {
  MorseReader reader;
  reader.Configure(perSlot);
  ReceivedCharacters received;
  received.Allocate(keys.size() + 1);
  // The index of the key state serves as its position, as the symbol index does in Decode.
  for (std::size_t i = 0; i < keys.size(); ++i) reader.Key(keys[i], i, received);
  reader.Finish(received);
  return TakeText(received);
}

BpskStream::BpskStream(int sampleRate, double frequency, double carrierLevel, int slotSubSteps)
    : receiver_(std::make_unique<PskReceiver>()) {
  receiver_->Configure(RowOf(SymbolSource::kBpsk, slotSubSteps), sampleRate, frequency, carrierLevel);
}

BpskStream::~BpskStream() = default;

void BpskStream::Feed(const std::int16_t* samples, std::size_t count) {
  receiver_->Feed(std::span<const std::int16_t>(samples, count));
}

// Gives what has been decoded so far without finishing the receiver, so feeding can go on
// afterwards.
std::string BpskStream::Take() { return TakeText(*receiver_); }

std::uint64_t BpskStream::SamplesFed() const { return receiver_->SamplesFed(); }

}  // namespace tarnvik::testkit
