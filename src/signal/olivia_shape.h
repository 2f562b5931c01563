#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace tarnvik {

// An Olivia mode, tones/bandwidth: 8/250, 8/500, 16/500. A symbol is a Hann-shaped
// burst of L samples (at 8000 Hz), a new one every L/2; tones sit two bins (8000/L Hz
// each) apart on the bin grid.
struct OliviaShape {
  int tones;
  int bandwidthHz;

  constexpr int BitsPerSymbol() const noexcept { return std::countr_zero(static_cast<unsigned>(tones)); }
  // L = 2^(bits + 7 - log2(bandwidth / 125)).
  constexpr int BurstSamples8k() const noexcept {
    return 1 << (BitsPerSymbol() + 7 - std::countr_zero(static_cast<unsigned>(bandwidthHz / 125)));
  }
  constexpr int HopSamples8k() const noexcept { return BurstSamples8k() / 2; }
  constexpr double BinHz() const noexcept { return 8000.0 / BurstSamples8k(); }
  constexpr double SpacingHz() const noexcept { return 2.0 * BinHz(); }

  // The bin of tone 0: the set is centred on the bin nearest the channel frequency.
  int FirstBin(double centre) const noexcept {
    return static_cast<int>(std::lround(centre / BinHz())) - (tones - 1);
  }
  int ToneBin(double centre, int tone) const noexcept { return FirstBin(centre) + 2 * tone; }
  double ToneHz(double centre, int tone) const noexcept { return ToneBin(centre, tone) * BinHz(); }
  // The start and stop tones: the outer tones' places, but about the exact centre.
  constexpr double EdgeToneHz(double centre, bool high) const noexcept {
    const double half = (bandwidthHz - static_cast<double>(bandwidthHz) / tones) / 2.0;
    return high ? centre + half : centre - half;
  }
};

inline constexpr OliviaShape kOlivia8_250{8, 250};
inline constexpr OliviaShape kOlivia8_500{8, 500};
inline constexpr OliviaShape kOlivia16_500{16, 500};

inline constexpr int kOliviaBlockSymbols = 64;
// Four edge tones (low, high, low, high) before the first block and after the last.
inline constexpr int kOliviaEdgeTones = 4;
inline constexpr int kOliviaEdgeToneSamples8k = 2048;
inline constexpr int kOliviaEdgeRampSamples8k = 256;
inline constexpr int kOliviaFinalSilenceSamples8k = 512;

// The burst's envelope at `position` (0..1 of its length): a Hann window with peak 1,
// half of the usual 2, so that two bursts overlapping by half never add above 1. One
// level for the whole passage, not the common transmitter's scaling of every half burst
// by its own peak: receivers read it as well, and a level that follows each chunk's peak
// would only add a wobble of amplitude to the signal.
inline double OliviaBurstWindow(double position) noexcept {
  return 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * position);
}

// An edge tone's envelope `samples8k` (may be fractional) into its segment: raised-cosine
// ramps at both ends, 1 between, the data's peak.
inline double OliviaEdgeToneEnvelope(double samples8k) noexcept {
  const double fromEnd = kOliviaEdgeToneSamples8k - samples8k;
  const double nearest = samples8k < fromEnd ? samples8k : fromEnd;
  if (nearest <= 0.0) return 0.0;
  if (nearest >= kOliviaEdgeRampSamples8k) return 1.0;
  return 0.5 - 0.5 * std::cos(std::numbers::pi * nearest / kOliviaEdgeRampSamples8k);
}

// A burst's starting phase in quarter turns, from the previous burst's: where the two
// cross, L/4 after the previous one's centre, the new one's phase is the old one's +/-90
// degrees. With tones on the bin grid every phase there is a whole quarter turn, so the
// rule is exact in integers: phase' = phase + 3 bin - bin' +/- 1 (mod 4).
constexpr int OliviaNextPhase(int quarterTurns, int bin, int nextBin, bool plus) noexcept {
  return (((quarterTurns + 3 * bin - nextBin + (plus ? 1 : -1)) % 4) + 4) % 4;
}

// The +/- of each phase step, from a seed: the same passage sounds the same every time
// (the signal is a contract), and the sign follows no pattern a receiver could lock to.
class OliviaPhaseSigns {
 public:
  explicit OliviaPhaseSigns(std::uint32_t seed = 0x9E3779B9u) noexcept : state_(seed ? seed : 1u) {}
  // real-time
  bool Next() noexcept {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return (state_ >> 31) != 0;
  }

 private:
  std::uint32_t state_;
};

}  // namespace tarnvik
