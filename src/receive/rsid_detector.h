#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "signal/rsid.h"

namespace tarnvik {

struct RsidFound {
  std::int64_t start = 0;  // first sample of the first tone, counted from the first sample fed
  int number = 0;          // the mode's RSID number
  double centre = 0.0;     // Hz
  int wrongTones = 0;

  bool operator==(const RsidFound&) const = default;
};

// Finds the RSID bursts of the mode table's rows near one centre, from the description
// of the code alone: the energy of the sixteen tones of a candidate centre over
// windows of one symbol length, a quarter symbol apart; the strongest tone of each of
// fifteen symbols; what matches a mode's code word in all but at most one tone. The
// start is then found to the sample and the centre to a twentieth of a hertz, where
// the tones hold the most energy. Incremental like the receivers: set-up allocates,
// feeding does not, and only the samples and windows a burst spans are kept.
class RsidDetector {
 public:
  static constexpr double kDefaultSpan = 4.0;  // Hz either side of the nominal centre

  // False for a rate or centre that is none, or memory that cannot be had.
  bool Configure(int sampleRate, double nominal, double span = kDefaultSpan);
  void Reset() noexcept;

  void Feed(std::span<const double> samples) noexcept;
  void Feed(std::span<const float> samples) noexcept;
  void Feed(std::span<const std::int16_t> samples) noexcept;
  // The end of a recording: a burst its last samples still hold. Reset before the next.
  void Finish() noexcept;

  // The oldest bursts found and not taken, in order of time; the number written.
  std::size_t Take(std::span<RsidFound> out) noexcept;
  std::size_t Pending() const noexcept { return foundCount_; }
  std::uint64_t Lost() const noexcept { return lost_; }
  std::uint64_t SamplesFed() const noexcept { return fed_; }

  // The mode numbers it looks for: those of the mode table, in its order.
  const std::vector<int>& Numbers() const noexcept { return numbers_; }

 private:
  static constexpr std::size_t kFoundCapacity = 16;

  void Step(double sample) noexcept;
  void Window(std::int64_t w) noexcept;
  void EmptyWindow(std::int64_t w) noexcept;
  void Candidate(std::int64_t w) noexcept;
  void Hit(const RsidFound& hit, const RsidWord& word) noexcept;
  void CloseBurst() noexcept;
  void Found(const RsidFound& burst) noexcept;

  double Sample(std::int64_t i) const noexcept;
  double Energy(std::int64_t from, double hz) const noexcept;
  double Matched(std::int64_t start, double centre, const RsidWord& word) const noexcept;
  // The start in [from, to] where the word's tones hold the most energy.
  std::int64_t BestStart(std::int64_t from, std::int64_t to, double centre, const RsidWord& word) const noexcept;
  const RsidWord& WordOf(int number) const noexcept;

  int rate_ = 0;
  int n_ = 0;    // samples of one tone
  int hop_ = 0;  // between windows
  std::int64_t length_ = 0;
  std::vector<double> centres_;
  std::vector<int> numbers_;
  std::vector<RsidWord> words_;
  std::vector<double> coefficients_;  // Goertzel's 2 cos w, per centre and tone
  mutable std::vector<double> s1_, s2_;  // Goertzel's state, per centre and tone

  std::vector<float> samples_;  // by sample index
  std::uint64_t sampleMask_ = 0;
  std::int64_t fed_ = 0;

  // Per window and centre: the strongest tone and its share of the sixteen.
  std::vector<std::uint8_t> strongest_;
  std::vector<double> share_;
  std::int64_t windowMask_ = 0;
  std::int64_t nextWindow_ = 0;
  std::int64_t nextCandidate_ = 0;

  // The burst whose hits are being gathered: the best of those within half a burst
  // of the first.
  bool open_ = false;
  std::int64_t firstHit_ = 0;
  RsidFound best_;
  double bestEnergy_ = 0.0;

  std::array<RsidFound, kFoundCapacity> found_{};
  std::size_t foundOldest_ = 0;
  std::size_t foundCount_ = 0;
  std::uint64_t lost_ = 0;
};

}  // namespace tarnvik
