/*
 * Runs the steps common to all receivers: checking the set-up, counting samples and bringing each
 * sample format to doubles, while the derived class does the demodulating through Setup, Restart
 * and Consume.
 */
#include "receiver.h"

#include <cmath>
#include <new>

#include "cw_receiver.h"
#include "psk_receiver.h"
#include "sample_blocks.h"

namespace tarnvik {

bool Receiver::Configure(const ModeRow& mode, int sampleRate, double frequency, double carrierLevel) {
  // Written as a negated comparison so that a NaN level is refused too.
  if (sampleRate <= 0 || !(carrierLevel > 0.0) || !std::isfinite(carrierLevel)) return false;
  if (!received_.Allocate()) return false;
  if (!Setup(mode, sampleRate, frequency, carrierLevel)) return false;
  // Comes after Setup, so Restart acts on parts already configured.
  Reset();
  return true;
}

void Receiver::Reset() noexcept {
  received_.Clear();
  fed_ = 0;
  Restart();
}

void Receiver::Feed(std::span<const double> samples) noexcept {
  fed_ += samples.size();
  Consume(samples);
}

void Receiver::Feed(std::span<const float> samples) noexcept {
  fed_ += samples.size();
  AsDoubles(samples, [this](std::span<const double> block) { Consume(block); });
}

void Receiver::Feed(std::span<const std::int16_t> samples) noexcept {
  fed_ += samples.size();
  AsDoubles(samples, [this](std::span<const double> block) { Consume(block); });
}

std::unique_ptr<Receiver> MakeReceiver(const ModeRow& mode) {
  // A failed allocation gives a null pointer. Any row but CW gets a PskReceiver, whose Setup
  // refuses families other than PSK.
  if (mode.source == SymbolSource::kCw) return std::unique_ptr<Receiver>(new (std::nothrow) CwReceiver);
  return std::unique_ptr<Receiver>(new (std::nothrow) PskReceiver);
}

}  // namespace tarnvik
