#pragma once

#include <complex>
#include <cstdint>
#include <vector>

namespace tarnvik {

// Two-tone FSK, non-coherent: the energy of the mark and of the space tone over a
// sliding window (a bit long, the matched filter of a keyed bit), compared at every
// sample. Set-up allocates the window; stepping never does.
class FskDiscriminator {
 public:
  // False for a rate, tones or window that is none, or memory that cannot be had.
  bool Configure(int sampleRate, double markHz, double spaceHz, int windowSamples);
  void Reset() noexcept;
  // real-time: one sample in; +1 when mark is the stronger, -1 space, 0 neither.
  int Step(double x) noexcept;
  // (mark - space) / (mark + space) of the last step, 0 with no signal.
  double Balance() const noexcept { return balance_; }

 private:
  struct Tone {
    std::complex<double> rotation{1.0, 0.0};
    std::complex<double> phasor{1.0, 0.0};
    std::complex<double> sum{0.0, 0.0};
  };

  std::vector<std::complex<double>> mark_;  // the window's products, a ring
  std::vector<std::complex<double>> space_;
  Tone markTone_;
  Tone spaceTone_;
  std::size_t at_ = 0;
  std::uint32_t sinceRenormal_ = 0;
  double balance_ = 0.0;
};

// The discriminator for RTTY 45.45 Bd at a channel's centre, with a window of one bit.
bool ConfigureForRtty(FskDiscriminator& discriminator, int sampleRate, double centre);

}  // namespace tarnvik
