#include "mfsk_viterbi.h"

#include <algorithm>
#include <limits>

#include "signal/convolutional_code.h"

namespace tarnvik {
namespace {

// A path that has not started from zero is worth this much less: the encoder's start is
// known, so the decoder does not wander off it in the preamble.
constexpr double kUnreachable = -1e6;

}  // namespace

void MfskViterbi::Reset() noexcept {
  metric_.fill(kUnreachable);
  metric_[0] = 0.0;
  held_ = 0;
}

int MfskViterbi::Best() const noexcept {
  return static_cast<int>(std::max_element(metric_.begin(), metric_.end()) - metric_.begin());
}

bool MfskViterbi::Step(double first, double second, std::uint64_t sample, bool& bit,
                       std::uint64_t& bitSample) noexcept {
  newest_ = (newest_ + 1) % kDepth;
  std::array<double, kStates> next{};
  std::uint64_t choices = 0;
  for (int state = 0; state < kStates; ++state) {
    double best = -std::numeric_limits<double>::infinity();
    for (int oldest = 0; oldest < 2; ++oldest) {
      // The register of this transition: the old state's six bits then the new bit.
      const unsigned reg = static_cast<unsigned>(oldest << 6 | state);
      const int pair = MfskCodedPair(reg);
      const double m = metric_[static_cast<std::size_t>(reg >> 1)] + ((pair & 2) ? first : -first) +
                       ((pair & 1) ? second : -second);
      if (m > best) {
        best = m;
        if (oldest) {
          choices |= std::uint64_t{1} << state;
        } else {
          choices &= ~(std::uint64_t{1} << state);
        }
      }
    }
    next[static_cast<std::size_t>(state)] = best;
  }
  // Only differences count: held near zero, the metrics keep their precision however
  // long the passage.
  const double top = *std::max_element(next.begin(), next.end());
  for (double& m : next) m = std::max(m - top, kUnreachable);
  metric_ = next;
  from_[static_cast<std::size_t>(newest_)] = choices;
  samples_[static_cast<std::size_t>(newest_)] = sample;
  if (++held_ < kDepth) return false;
  int state = Best();
  int at = newest_;
  for (int back = 0; back < kDepth - 1; ++back) {
    const int oldest = static_cast<int>((from_[static_cast<std::size_t>(at)] >> state) & 1u);
    state = (oldest << 5) | (state >> 1);
    at = (at + kDepth - 1) % kDepth;
  }
  bit = (state & 1) != 0;
  bitSample = samples_[static_cast<std::size_t>(at)];
  --held_;
  return true;
}

int MfskViterbi::Flush(std::array<bool, kDepth>& bits, std::array<std::uint64_t, kDepth>& samples) noexcept {
  const int count = held_;
  int state = Best();
  int at = newest_;
  for (int i = count; i-- > 0;) {
    bits[static_cast<std::size_t>(i)] = (state & 1) != 0;
    samples[static_cast<std::size_t>(i)] = samples_[static_cast<std::size_t>(at)];
    const int oldest = static_cast<int>((from_[static_cast<std::size_t>(at)] >> state) & 1u);
    state = (oldest << 5) | (state >> 1);
    at = (at + kDepth - 1) % kDepth;
  }
  Reset();
  return count;
}

}  // namespace tarnvik
