/*
 * Turns samples into Morse text: the meter yields slot states, each judged against the carrier
 * level as key down or up, and the reader times those runs into characters.
 */
#include "cw_receiver.h"

#include "phase_steps.h"
#include "signal/shaping.h"

namespace tarnvik {

int MorseSlotSubSteps() noexcept {
  for (const ModeRow& m : Modes()) {
    if (m.source == SymbolSource::kCw) return m.slotSubSteps;
  }
  return kMaxSlotSubSteps;
}

bool CwReceiver::Setup(const ModeRow& mode, int sampleRate, double frequency, double carrierLevel) {
  const int morseSlot = MorseSlotSubSteps();
  if (mode.slotSubSteps <= 0 || mode.slotSubSteps > morseSlot || morseSlot % mode.slotSubSteps != 0) return false;
  if (!meter_.Configure(sampleRate, frequency, mode.slotSubSteps)) return false;
  // Boundaries per Morse slot: a row with slots a quarter as long gives 4, so the reader takes
  // runs above 16 states as dashes.
  reader_.Configure(morseSlot / mode.slotSubSteps);
  carrierLevel_ = carrierLevel;
  return true;
}

void CwReceiver::Restart() noexcept {
  meter_.Reset();
  reader_.Reset();
}

void CwReceiver::Consume(std::span<const double> samples) noexcept {
  SlotState state;
  for (const double x : samples) {
    if (meter_.Step(x, state)) reader_.Key(CarrierOn(state.value, carrierLevel_), state.sample, received_);
  }
}

void CwReceiver::Finish() noexcept {
  SlotState state;
  // The meter's last state must reach the reader before the reader closes its open character.
  if (meter_.Finish(state)) reader_.Key(CarrierOn(state.value, carrierLevel_), state.sample, received_);
  reader_.Finish(received_);
}

}  // namespace tarnvik
