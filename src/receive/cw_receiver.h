#pragma once

#include "morse_reader.h"
#include "receiver.h"
#include "slot_states.h"

namespace tarnvik {

// Morse, keyed on the transmitter's slot clock: the key state at every boundary of the
// row's slots, the runs read in Morse slots (those of the table's CW row). For the CW
// row that is its own keying; for a faster row, the identification such a channel keys
// in Morse slots on its own grid, several boundaries to a Morse slot.
class CwReceiver final : public Receiver {
 public:
  void Finish() noexcept override;

 protected:
  // False for a row whose slots do not divide the Morse slot.
  bool Setup(const ModeRow& mode, int sampleRate, double frequency, double carrierLevel) override;
  void Restart() noexcept override;
  void Consume(std::span<const double> samples) noexcept override;

 private:
  SlotStateMeter meter_;
  MorseReader reader_;
  double carrierLevel_ = 1.0;
};

// Sub-steps of one Morse slot: the slot of the mode table's CW row.
int MorseSlotSubSteps() noexcept;

}  // namespace tarnvik
