#pragma once

#include <complex>

#include "psk_decoder.h"
#include "receiver.h"
#include "slot_states.h"

namespace tarnvik {

// BPSK or QPSK at the row's symbol rate, coherent on the transmitter's own slot clock:
// the carrier state at every boundary, the phase step between two, and the varicode
// from the steps (through the convolutional code for QPSK). A row of another family
// is refused.
class PskReceiver final : public Receiver {
 public:
  void Finish() noexcept override;

 protected:
  bool Setup(const ModeRow& mode, int sampleRate, double frequency, double carrierLevel) override;
  void Restart() noexcept override;
  void Consume(std::span<const double> samples) noexcept override;

 private:
  void State(const SlotState& state) noexcept;

  SlotStateMeter meter_;
  PskDecoder decoder_;
  double carrierLevel_ = 1.0;
  std::complex<double> last_;
  bool haveLast_ = false;
};

}  // namespace tarnvik
