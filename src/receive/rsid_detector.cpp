#include "rsid_detector.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <new>
#include <numbers>

#include "sample_blocks.h"
#include "signal/modes.h"

namespace tarnvik {

bool RsidDetector::Configure(int sampleRate, double nominal, double span) {
  if (sampleRate <= 0 || !(nominal > 0.0) || !(span >= 0.0) ||
      nominal + span + RsidToneOffset(kRsidTones) >= sampleRate / 2.0 || nominal - span + RsidToneOffset(-1) <= 0.0) {
    return false;
  }
  const int n = RsidSymbolSamples(sampleRate);
  if (n < 4) return false;
  rate_ = sampleRate;
  n_ = n;
  hop_ = n / 4;
  length_ = static_cast<std::int64_t>(kRsidSymbols) * n;
  try {
    centres_.clear();
    // Candidate centres a quarter tone apart: a burst lies within an eighth of a tone
    // of one of them.
    for (double c = nominal - span; c <= nominal + span + 1e-9; c += kRsidToneSpacing / 4) centres_.push_back(c);
    numbers_.clear();
    words_.clear();
    for (const ModeRow& m : Modes()) {
      if (std::find(numbers_.begin(), numbers_.end(), m.rsid) != numbers_.end()) continue;
      numbers_.push_back(m.rsid);
      words_.push_back(RsidCodeWord(m.rsid));
    }
    coefficients_.assign(centres_.size() * kRsidTones, 0.0);
    s1_.assign(coefficients_.size(), 0.0);
    s2_.assign(coefficients_.size(), 0.0);
    // A burst is closed once the hits of half a burst after its first are in, with a
    // hop either side for the search of its start and a burst ahead of the candidates.
    const auto samples = std::bit_ceil(static_cast<std::uint64_t>(23 * n_ + 4 * hop_ + 64));
    samples_.assign(samples, 0.0f);
    sampleMask_ = samples - 1;
    const auto windows = std::bit_ceil(static_cast<std::uint64_t>(length_ / hop_ + 16));
    strongest_.assign(windows * centres_.size(), 0);
    share_.assign(windows * centres_.size(), 0.0);
    windowMask_ = static_cast<std::int64_t>(windows - 1);
  } catch (const std::bad_alloc&) {
    rate_ = 0;
    return false;
  }
  for (std::size_t c = 0; c < centres_.size(); ++c) {
    for (int k = 0; k < kRsidTones; ++k) {
      coefficients_[c * kRsidTones + static_cast<std::size_t>(k)] =
          2.0 * std::cos(2.0 * std::numbers::pi * (centres_[c] + RsidToneOffset(k)) / sampleRate);
    }
  }
  Reset();
  return true;
}

void RsidDetector::Reset() noexcept {
  fed_ = 0;
  nextWindow_ = nextCandidate_ = 0;
  open_ = false;
  foundOldest_ = foundCount_ = 0;
  lost_ = 0;
}

void RsidDetector::Feed(std::span<const double> samples) noexcept {
  for (const double x : samples) Step(x);
}

void RsidDetector::Feed(std::span<const float> samples) noexcept {
  AsDoubles(samples, [this](std::span<const double> block) { Feed(block); });
}

void RsidDetector::Feed(std::span<const std::int16_t> samples) noexcept {
  AsDoubles(samples, [this](std::span<const double> block) { Feed(block); });
}

void RsidDetector::Step(double sample) noexcept {
  if (rate_ == 0) return;
  samples_[static_cast<std::uint64_t>(fed_) & sampleMask_] = static_cast<float>(sample);
  ++fed_;
  if (fed_ >= nextWindow_ * hop_ + n_) Window(nextWindow_++);
  // A candidate start is weighed a burst and a hop after it: its windows are all in,
  // and so are the samples a burst closed by it is searched over.
  if (fed_ >= nextCandidate_ * hop_ + length_ + hop_) Candidate(nextCandidate_++);
}

double RsidDetector::Sample(std::int64_t i) const noexcept {
  if (i < 0 || i >= fed_ || fed_ - i > static_cast<std::int64_t>(samples_.size())) return 0.0;
  return samples_[static_cast<std::uint64_t>(i) & sampleMask_];
}

// Energy of one frequency over a tone's length from `from` (Goertzel); none for a
// window the input does not cover.
double RsidDetector::Energy(std::int64_t from, double hz) const noexcept {
  if (from < 0 || from + n_ > fed_) return 0.0;
  const double c = 2.0 * std::cos(2.0 * std::numbers::pi * hz / rate_);
  double s1 = 0.0, s2 = 0.0;
  for (int i = 0; i < n_; ++i) {
    const double s0 = Sample(from + i) + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

double RsidDetector::Matched(std::int64_t start, double centre, const RsidWord& word) const noexcept {
  double sum = 0.0;
  for (int s = 0; s < kRsidSymbols; ++s) {
    sum += Energy(start + static_cast<std::int64_t>(s) * n_, centre + RsidToneOffset(word[static_cast<std::size_t>(s)]));
  }
  return sum;
}

// Every centre's sixteen tones over one window, in one pass over its samples.
void RsidDetector::Window(std::int64_t w) noexcept {
  const std::int64_t from = w * hop_;
  std::fill(s1_.begin(), s1_.end(), 0.0);
  std::fill(s2_.begin(), s2_.end(), 0.0);
  const std::size_t count = coefficients_.size();
  for (int i = 0; i < n_; ++i) {
    const double x = Sample(from + i);
    for (std::size_t j = 0; j < count; ++j) {
      const double s0 = x + coefficients_[j] * s1_[j] - s2_[j];
      s2_[j] = s1_[j];
      s1_[j] = s0;
    }
  }
  const auto slot = static_cast<std::size_t>(w & windowMask_) * centres_.size();
  for (std::size_t c = 0; c < centres_.size(); ++c) {
    double best = -1.0, sum = 0.0;
    int strongest = 0;
    for (int k = 0; k < kRsidTones; ++k) {
      const std::size_t j = c * kRsidTones + static_cast<std::size_t>(k);
      const double e = s1_[j] * s1_[j] + s2_[j] * s2_[j] - coefficients_[j] * s1_[j] * s2_[j];
      sum += e;
      if (e > best) {
        best = e;
        strongest = k;
      }
    }
    strongest_[slot + c] = static_cast<std::uint8_t>(strongest);
    share_[slot + c] = sum > 0.0 ? best / sum : 0.0;
  }
}

// A window the input ended inside of: no tone stands out of it.
void RsidDetector::EmptyWindow(std::int64_t w) noexcept {
  const auto slot = static_cast<std::size_t>(w & windowMask_) * centres_.size();
  for (std::size_t c = 0; c < centres_.size(); ++c) {
    strongest_[slot + c] = 0;
    share_[slot + c] = 0.0;
  }
}

const RsidWord& RsidDetector::WordOf(int number) const noexcept {
  for (std::size_t i = 0; i < numbers_.size(); ++i) {
    if (numbers_[i] == number) return words_[i];
  }
  return words_.front();
}

void RsidDetector::Candidate(std::int64_t w) noexcept {
  const std::int64_t start = w * hop_;
  if (open_ && start >= firstHit_ + length_ / 2) CloseBurst();
  for (std::size_t c = 0; c < centres_.size(); ++c) {
    for (std::size_t m = 0; m < numbers_.size(); ++m) {
      const RsidWord& word = words_[m];
      int wrong = 0;
      for (int s = 0; s < kRsidSymbols && wrong <= 1; ++s) {
        // The window nearest the symbol's start, on the hop grid.
        const std::int64_t at = (start + static_cast<std::int64_t>(s) * n_ + hop_ / 2) / hop_;
        if (at >= nextWindow_) {
          wrong = kRsidSymbols;
          break;
        }
        const auto slot = static_cast<std::size_t>(at & windowMask_) * centres_.size() + c;
        // A tone stands out of the sixteen, or it is no tone of a burst.
        const bool clear = share_[slot] > 0.5;
        if (!clear || strongest_[slot] != word[static_cast<std::size_t>(s)]) ++wrong;
      }
      if (wrong > 1) continue;
      Hit({start, numbers_[m], centres_[c], wrong}, word);
    }
  }
}

void RsidDetector::Hit(const RsidFound& hit, const RsidWord& word) noexcept {
  const double e = Matched(hit.start, hit.centre, word);
  if (!open_) {
    open_ = true;
    firstHit_ = hit.start;
    best_ = hit;
    bestEnergy_ = e;
  } else if (e > bestEnergy_) {
    best_ = hit;
    bestEnergy_ = e;
  }
}

// Slides each symbol's window along a sample at a time (a sliding DFT): the energy of
// every start for the cost of a few.
std::int64_t RsidDetector::BestStart(std::int64_t from, std::int64_t to, double centre,
                                     const RsidWord& word) const noexcept {
  std::array<std::complex<double>, kRsidSymbols> sums{};
  std::array<double, kRsidSymbols> omega{};
  for (int s = 0; s < kRsidSymbols; ++s) {
    omega[static_cast<std::size_t>(s)] = 2.0 * std::numbers::pi *
                                         (centre + RsidToneOffset(word[static_cast<std::size_t>(s)])) / rate_;
  }
  // Phases count from `from`, which keeps their arguments small.
  auto term = [&](int s, std::int64_t i) {
    const double x = Sample(i);
    if (x == 0.0) return std::complex<double>(0.0);
    return x * std::polar(1.0, -omega[static_cast<std::size_t>(s)] * static_cast<double>(i - from));
  };
  for (int s = 0; s < kRsidSymbols; ++s) {
    const std::int64_t first = from + static_cast<std::int64_t>(s) * n_;
    for (std::int64_t i = first; i < first + n_; ++i) sums[static_cast<std::size_t>(s)] += term(s, i);
  }
  std::int64_t best = from;
  double bestEnergy = -1.0;
  for (std::int64_t t = from; t <= to; ++t) {
    double e = 0.0;
    for (int s = 0; s < kRsidSymbols; ++s) {
      const std::int64_t first = t + static_cast<std::int64_t>(s) * n_;
      if (first >= 0 && first + n_ <= fed_) e += std::norm(sums[static_cast<std::size_t>(s)]);
    }
    if (e > bestEnergy) {
      bestEnergy = e;
      best = t;
    }
    for (int s = 0; s < kRsidSymbols; ++s) {
      const std::int64_t first = t + static_cast<std::int64_t>(s) * n_;
      sums[static_cast<std::size_t>(s)] += term(s, first + n_) - term(s, first);
    }
  }
  return best;
}

void RsidDetector::CloseBurst() noexcept {
  open_ = false;
  RsidFound burst = best_;
  const RsidWord& word = WordOf(burst.number);
  // To the sample, then to a twentieth of a hertz.
  burst.start = BestStart(burst.start - hop_, burst.start + hop_, burst.centre, word);
  double bestCentre = burst.centre;
  double bestEnergy = -1.0;
  for (double c = burst.centre - kRsidToneSpacing / 4; c <= burst.centre + kRsidToneSpacing / 4; c += 0.05) {
    const double e = Matched(burst.start, c, word);
    if (e > bestEnergy) {
      bestEnergy = e;
      bestCentre = c;
    }
  }
  burst.centre = bestCentre;
  Found(burst);
}

void RsidDetector::Found(const RsidFound& burst) noexcept {
  if (foundCount_ == kFoundCapacity) {
    foundOldest_ = (foundOldest_ + 1) % kFoundCapacity;
    --foundCount_;
    ++lost_;
  }
  found_[(foundOldest_ + foundCount_) % kFoundCapacity] = burst;
  ++foundCount_;
}

void RsidDetector::Finish() noexcept {
  if (rate_ == 0) return;
  // The windows the input ends inside, and the candidates that reach into them.
  const std::int64_t windows = fed_ / hop_;
  for (; nextWindow_ < windows; ++nextWindow_) EmptyWindow(nextWindow_);
  for (; nextCandidate_ + 14 * n_ / hop_ < windows; ++nextCandidate_) Candidate(nextCandidate_);
  if (open_) CloseBurst();
}

std::size_t RsidDetector::Take(std::span<RsidFound> out) noexcept {
  std::size_t n = 0;
  for (; n < out.size() && foundCount_ > 0; ++n) {
    out[n] = found_[foundOldest_];
    foundOldest_ = (foundOldest_ + 1) % kFoundCapacity;
    --foundCount_;
  }
  return n;
}

}  // namespace tarnvik
