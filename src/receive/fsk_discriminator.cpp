/*
 * Compares the energy of two tones over a sliding window, sample by sample. Each sample is mixed
 * down by both tones' phasors, and the products go into two rings that share one index, with a
 * running sum per tone. The squared magnitudes of the sums give the decision and the balance.
 * Configure must succeed before Step returns anything but 0.
 */
#include "fsk_discriminator.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "signal/rtty_passage.h"
#include "signal/rtty_shaping.h"
#include "signal/sample_timing.h"

namespace tarnvik {

bool FskDiscriminator::Configure(int sampleRate, double markHz, double spaceHz, int windowSamples) {
  // Written as !(x > 0.0) so that a NaN frequency is refused too.
  if (sampleRate <= 0 || windowSamples <= 0 || !(markHz > 0.0) || !(spaceHz > 0.0) ||
      markHz >= sampleRate / 2.0 || spaceHz >= sampleRate / 2.0 || markHz == spaceHz) {
    return false;
  }
  try {
    mark_.assign(static_cast<std::size_t>(windowSamples), {});
    space_.assign(static_cast<std::size_t>(windowSamples), {});
  } catch (const std::bad_alloc&) {
    mark_.clear();
    space_.clear();
    return false;
  }
  markTone_.rotation = std::polar(1.0, -2.0 * std::numbers::pi * markHz / sampleRate);
  spaceTone_.rotation = std::polar(1.0, -2.0 * std::numbers::pi * spaceHz / sampleRate);
  Reset();
  return true;
}

void FskDiscriminator::Reset() noexcept {
  std::fill(mark_.begin(), mark_.end(), std::complex<double>{});
  std::fill(space_.begin(), space_.end(), std::complex<double>{});
  for (Tone* t : {&markTone_, &spaceTone_}) {
    t->phasor = {1.0, 0.0};
    t->sum = {};
  }
  at_ = 0;
  sinceRenormal_ = 0;
  balance_ = 0.0;
}

int FskDiscriminator::Step(double x) noexcept {
  if (mark_.empty() || space_.size() != mark_.size()) return 0;
  const auto slide = [&](Tone& tone, std::complex<double>& slot) {
    const std::complex<double> product = x * tone.phasor;
    // Adds the new product and takes out the one a full window old, so a step costs the same for
    // any window length. After Reset the slots hold zeros, and the window simply fills up.
    tone.sum += product - slot;
    slot = product;
    tone.phasor *= tone.rotation;
  };
  slide(markTone_, mark_[at_]);
  slide(spaceTone_, space_[at_]);
  at_ = at_ + 1 == mark_.size() ? 0 : at_ + 1;
  // The phasors' magnitudes drift by rounding; the sums' errors only random-walk, but
  // a window's worth of fresh sums now and then clears them.
  if (++sinceRenormal_ == 4096) {
    sinceRenormal_ = 0;
    for (Tone* t : {&markTone_, &spaceTone_}) t->phasor /= std::abs(t->phasor);
  }
  // Once per window, when the index wraps, both sums are rebuilt from the rings, so that step
  // costs a full pass.
  if (at_ == 0) {
    markTone_.sum = spaceTone_.sum = {};
    for (std::size_t i = 0; i < mark_.size(); ++i) {
      markTone_.sum += mark_[i];
      spaceTone_.sum += space_[i];
    }
  }
  const double m = std::norm(markTone_.sum);
  const double s = std::norm(spaceTone_.sum);
  // Runs from -1 to 1: energies 3 and 1 give 0.5. The test avoids dividing by zero in silence.
  balance_ = m + s > 0.0 ? (m - s) / (m + s) : 0.0;
  return m > s ? 1 : (s > m ? -1 : 0);
}

bool ConfigureForRtty(FskDiscriminator& discriminator, int sampleRate, double centre) {
  const auto window = static_cast<int>(SampleAt(kRttyBitSamples8k, sampleRate));
  return discriminator.Configure(sampleRate, RttyMarkHz(centre), RttySpaceHz(centre), window);
}

}  // namespace tarnvik
