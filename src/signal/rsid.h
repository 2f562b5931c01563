#pragma once

#include <array>
#include <cstdint>

namespace tarnvik {

// The mode identifier that listeners' receivers look for before a transmission: fifteen
// single tones, one per symbol, from a Reed-Solomon code word of the mode's number.

inline constexpr int kRsidSymbols = 15;
inline constexpr int kRsidTones = 16;
inline constexpr int kRsidSilentSymbols = 5;  // after the burst, and before it on the air
inline constexpr double kRsidToneSpacing = 11025.0 / 1024.0;
// Bursts of one station start at least this far apart, so that receivers find each.
inline constexpr double kRsidMinimumGapSeconds = 1.5;

using RsidWord = std::array<std::uint8_t, kRsidSymbols>;

// The tones r[0]..r[14] of a mode number: its three 4-bit digits, then twelve parity
// symbols over GF(16) built on x^4 + x^3 + 1.
RsidWord RsidCodeWord(int number) noexcept;

// floor(1024 / 11025 * rate) samples: one tone's length.
constexpr int RsidSymbolSamples(int sampleRate) noexcept {
  return static_cast<int>(1024LL * sampleRate / 11025);
}
// Hz from the carrier of tone k.
constexpr double RsidToneOffset(int k) noexcept { return (k - 7) * kRsidToneSpacing; }

// The station's one book of burst turns, kept on the engine thread: a burst starts no
// sooner than a gap after the one booked before it, so no two overlap. Times count
// samples since the generators' Init, which all channels of an engine share.
class RsidTurns {
 public:
  void Reset(int sampleRate) noexcept;
  // real-time: the start of the tones of a burst that could start at `earliest`.
  std::int64_t Book(std::int64_t earliest) noexcept;

 private:
  std::int64_t gap_ = 0;
  std::int64_t last_ = 0;
  bool any_ = false;
};

// One burst as samples: `lead` silent samples, the fifteen tones phase continuous at
// the carrier amplitude, then five silent symbol periods. The tones fade in and out
// over a few milliseconds: a plain sine cut at an arbitrary phase would click across
// the band, over every other channel.
class RsidBurst {
 public:
  // real-time
  void Start(const RsidWord& word, double frequency, int sampleRate, double amplitude, std::int64_t lead) noexcept;
  bool Active() const noexcept { return active_; }
  // True while silence before the tones is left.
  bool Leading() const noexcept { return active_ && position_ < lead_; }
  // real-time: the next sample; 0 once the burst is over.
  double Next() noexcept;
  void Stop() noexcept { active_ = false; }

 private:
  RsidWord word_{};
  bool active_ = false;
  std::int64_t position_ = 0;
  std::int64_t lead_ = 0;
  int symbolSamples_ = 0;
  int rampSamples_ = 1;
  std::int64_t tonesEnd_ = 0;
  std::int64_t end_ = 0;
  double amplitude_ = 0.0;
  // The phase accumulates exactly from tone to tone; within a tone a phasor turns by
  // the tone's step each sample, taken afresh from the phase at every tone's start.
  double phase_ = 0.0;
  double re_ = 1.0, im_ = 0.0;
  double stepRe_ = 1.0, stepIm_ = 0.0;
  double omega_[kRsidTones] = {};
};

}  // namespace tarnvik
