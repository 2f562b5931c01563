#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "received_characters.h"
#include "signal/modes.h"

namespace tarnvik {

// A demodulator for one channel of the station's output. Configure it for a row of the
// mode table, a sample rate, the channel's tone and the peak of its steady carrier in
// the samples it will get; feed it samples in blocks of any size, from the first sample
// the channel's generator made; take the characters as they come, each with the
// sample where it ended. Set-up allocates; feeding never does, and what a receiver
// holds is bounded whatever the length of its input. One thread at a time.
class Receiver {
 public:
  Receiver() = default;
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  virtual ~Receiver() = default;

  // False for a row this receiver does not read, a rate, tone or level that is none,
  // or memory that cannot be had.
  bool Configure(const ModeRow& mode, int sampleRate, double frequency, double carrierLevel);
  // From the first sample again, with nothing received.
  void Reset() noexcept;

  void Feed(std::span<const double> samples) noexcept;
  void Feed(std::span<const float> samples) noexcept;
  void Feed(std::span<const std::int16_t> samples) noexcept;
  // The end of a recording: what its last samples still hold. Reset before the next.
  virtual void Finish() noexcept = 0;

  // The oldest characters not taken yet, as many as fit; the number written. Up to
  // ReceivedCharacters::kDefaultCapacity wait; beyond, the oldest go and are counted.
  std::size_t Take(std::span<ReceivedCharacter> out) noexcept { return received_.Take(out); }
  std::size_t Pending() const noexcept { return received_.Size(); }
  std::uint64_t Lost() const noexcept { return received_.Lost(); }
  std::uint64_t SamplesFed() const noexcept { return fed_; }

 protected:
  virtual bool Setup(const ModeRow& mode, int sampleRate, double frequency, double carrierLevel) = 0;
  virtual void Restart() noexcept = 0;
  virtual void Consume(std::span<const double> samples) noexcept = 0;

  ReceivedCharacters received_;

 private:
  std::uint64_t fed_ = 0;
};

// The receiver for a row's family: PSK (BPSK and QPSK) or CW. Not configured yet.
std::unique_ptr<Receiver> MakeReceiver(const ModeRow& mode);

}  // namespace tarnvik
