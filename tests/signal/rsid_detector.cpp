/*
 * Scans a recording for RSID bursts in a coarse pass over a grid of centres and start windows,
 * then a fine one around each cluster of hits. For each centre the coarse pass stores every
 * window's strongest tone and its share of the energy, then compares windows one symbol apart with
 * the code words. Neighbouring centres and windows can hit on the same burst, so hits are sorted
 * by start, which the clustering relies on. The hit with the most energy on its code word's tones
 * is refined, first in time and then in frequency.
 */
#include "rsid_detector.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "signal/rsid.h"

namespace tarnvik::testkit {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Energy of one frequency over signal[from, from + n) (Goertzel).
double Energy(const std::vector<double>& signal, std::int64_t from, int n, double hz, int rate) {
  // A window that runs off either end counts as zero energy, so callers may probe starts before
  // sample 0 or near the end without a check of their own.
  if (from < 0 || from + n > static_cast<std::int64_t>(signal.size())) return 0.0;
  const double w = 2.0 * kPi * hz / rate;
  const double c = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (int i = 0; i < n; ++i) {
    const double s0 = signal[static_cast<std::size_t>(from + i)] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // The squared magnitude, free of phase but not divided by n, so values compare only between
  // windows of equal length.
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

using Tones = std::array<double, kRsidTones>;

Tones ToneEnergies(const std::vector<double>& signal, std::int64_t from, int n, double centre, int rate) {
  Tones e{};
  for (int k = 0; k < kRsidTones; ++k) e[static_cast<std::size_t>(k)] = Energy(signal, from, n, centre + RsidToneOffset(k), rate);
  return e;
}

// Equal energies give the lowest tone; a silent window gives tone 0, which its share of 0 rules
// out later.
int Strongest(const Tones& e) { return static_cast<int>(std::max_element(e.begin(), e.end()) - e.begin()); }

// Energy of a code word's tones at a start and centre.
double Matched(const std::vector<double>& signal, std::int64_t start, int n, double centre, int rate,
               const RsidWord& word) {
  double sum = 0.0;
  for (int s = 0; s < kRsidSymbols; ++s) {
    sum += Energy(signal, start + static_cast<std::int64_t>(s) * n, n, centre + RsidToneOffset(word[static_cast<std::size_t>(s)]), rate);
  }
  return sum;
}

}  // namespace

const std::vector<int>& KnownRsidNumbers() {
  static const std::vector<int> numbers = {1, 110, 2, 3, 4, 5, 26};
  return numbers;
}

std::vector<RsidFound> FindRsid(const std::vector<double>& signal, int rate, double nominal, double span) {
  const int n = RsidSymbolSamples(rate);
  // Four windows to a symbol keep some window within about an eighth of a symbol of the true
  // start: at 8000 Hz n is 743 and hop 185.
  const int hop = n / 4;
  const auto total = static_cast<std::int64_t>(signal.size());
  // Strongest tone of every window on the hop grid, for centres a quarter tone apart.
  std::vector<double> centres;
  // The 1e-9 keeps the last centre when repeated addition rounds to just above it.
  for (double c = nominal - span; c <= nominal + span + 1e-9; c += kRsidToneSpacing / 4) centres.push_back(c);
  std::vector<RsidFound> found;
  const std::int64_t windows = total / hop;
  for (const double centre : centres) {
    std::vector<int> strongest(static_cast<std::size_t>(windows), -1);
    std::vector<double> share(static_cast<std::size_t>(windows), 0.0);
    for (std::int64_t w = 0; w < windows; ++w) {
      const Tones e = ToneEnergies(signal, w * hop, n, centre, rate);
      const int k = Strongest(e);
      double sum = 0.0;
      for (const double x : e) sum += x;
      strongest[static_cast<std::size_t>(w)] = k;
      share[static_cast<std::size_t>(w)] = sum > 0.0 ? e[static_cast<std::size_t>(k)] / sum : 0.0;
    }
    // The last start tried still has its fifteenth symbol on the grid, at 8000 Hz 14 * 743 / 185 =
    // 56 windows on.
    for (std::int64_t w = 0; w + 14 * n / hop < windows; ++w) {
      for (const int number : KnownRsidNumbers()) {
        const RsidWord word = RsidCodeWord(number);
        int wrong = 0;
        for (int s = 0; s < kRsidSymbols && wrong <= 1; ++s) {
          // The window nearest the symbol's start, on the hop grid.
          const std::int64_t at = (w * hop + static_cast<std::int64_t>(s) * n + hop / 2) / hop;
          if (at >= windows) {
            wrong = 99;
            break;
          }
          // A tone stands out of the sixteen, or it is no tone of a burst.
          const bool clear = share[static_cast<std::size_t>(at)] > 0.5;
          if (!clear || strongest[static_cast<std::size_t>(at)] != word[static_cast<std::size_t>(s)]) ++wrong;
        }
        if (wrong > 1) continue;
        found.push_back({w * hop, number, centre, wrong});
      }
    }
  }
  // One burst per cluster of hits: the best of the hits within a burst length.
  std::sort(found.begin(), found.end(), [](const RsidFound& a, const RsidFound& b) { return a.start < b.start; });
  std::vector<RsidFound> bursts;
  const std::int64_t length = static_cast<std::int64_t>(kRsidSymbols) * n;
  for (std::size_t i = 0; i < found.size();) {
    std::size_t j = i;
    RsidFound best = found[i];
    double bestEnergy = -1.0;
    // A cluster ends half a burst after its first hit, at 8000 Hz 11145 / 2 = 5572 samples, so
    // bursts that start 1.5 s (12000 samples) apart stay separate.
    while (j < found.size() && found[j].start < found[i].start + length / 2) {
      const double e = Matched(signal, found[j].start, n, found[j].centre, rate, RsidCodeWord(found[j].number));
      if (e > bestEnergy) {
        bestEnergy = e;
        best = found[j];
      }
      ++j;
    }
    // To the sample, then to a twentieth of a hertz.
    const RsidWord word = RsidCodeWord(best.number);
    std::int64_t bestStart = best.start;
    bestEnergy = -1.0;
    for (std::int64_t t = best.start - hop; t <= best.start + hop; ++t) {
      const double e = Matched(signal, t, n, best.centre, rate, word);
      if (e > bestEnergy) {
        bestEnergy = e;
        bestStart = t;
      }
    }
    best.start = bestStart;
    double bestCentre = best.centre;
    bestEnergy = -1.0;
    // With the start settled, a quarter tone either way reaches the neighbouring centres of the
    // coarse grid. wrongTones keeps the count from the coarse pass.
    for (double c = best.centre - kRsidToneSpacing / 4; c <= best.centre + kRsidToneSpacing / 4; c += 0.05) {
      const double e = Matched(signal, best.start, n, c, rate, word);
      if (e > bestEnergy) {
        bestEnergy = e;
        bestCentre = c;
      }
    }
    best.centre = bestCentre;
    bursts.push_back(best);
    i = j;
  }
  return bursts;
}

}  // namespace tarnvik::testkit
