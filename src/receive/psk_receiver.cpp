/*
 * Feeds samples to the slot meter and turns each pair of successive carrier states into a phase
 * step for the decoder.
 */
#include "psk_receiver.h"

#include "phase_steps.h"

namespace tarnvik {

bool PskReceiver::Setup(const ModeRow& mode, int sampleRate, double frequency, double carrierLevel) {
  if (mode.source != SymbolSource::kBpsk && mode.source != SymbolSource::kQpsk) return false;
  if (!meter_.Configure(sampleRate, frequency, mode.slotSubSteps)) return false;
  decoder_.Configure(mode.source == SymbolSource::kQpsk);
  carrierLevel_ = carrierLevel;
  return true;
}

void PskReceiver::Restart() noexcept {
  meter_.Reset();
  decoder_.Reset();
  haveLast_ = false;
}

void PskReceiver::State(const SlotState& state) noexcept {
  // The first state after a restart has no predecessor, so it is only stored: n states make n - 1
  // steps.
  if (haveLast_) decoder_.Step(PhaseStep(last_, state.value, carrierLevel_), state.sample, received_);
  last_ = state.value;
  haveLast_ = true;
}

void PskReceiver::Consume(std::span<const double> samples) noexcept {
  SlotState state;
  for (const double x : samples) {
    if (meter_.Step(x, state)) State(state);
  }
}

void PskReceiver::Finish() noexcept {
  SlotState state;
  // The meter's last state must reach the decoder before the decoder is drained, or its step would
  // miss the flush.
  if (meter_.Finish(state)) State(state);
  decoder_.Finish(received_);
}

}  // namespace tarnvik
