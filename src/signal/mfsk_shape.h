#pragma once

namespace tarnvik {

// The two MFSK modes (IZ8BLY's): 16 tones one symbol rate apart, 4 bits a symbol.
struct MfskShape {
  static constexpr int kTones = 16;
  int symbolSamples8k;  // samples at 8000 Hz
  double spacingHz;     // = the symbol rate, so the tones are orthogonal over a symbol

  // Tone 0 is the lowest; the set is centred on the channel frequency.
  constexpr double ToneHz(double centre, int tone) const noexcept {
    return centre + (tone - (kTones - 1) / 2.0) * spacingHz;
  }
  // From the lowest tone to the highest, as receivers draw the signal.
  constexpr double BandwidthHz() const noexcept { return (kTones - 1) * spacingHz; }
};

inline constexpr MfskShape kMfsk16{512, 15.625};
inline constexpr MfskShape kMfsk32{256, 31.25};

}  // namespace tarnvik
