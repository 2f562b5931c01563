/*
 * Runs the streaming detector over a whole recording: the samples go in by pieces, and the results
 * are taken out after each piece and once more after Finish.
 */
#include "rsid_detector.h"

#include <algorithm>
#include <array>
#include <span>

namespace tarnvik::testkit {
namespace {

void TakeAll(RsidDetector& detector, std::vector<RsidFound>& found) {
  std::array<RsidFound, 16> block;
  // Take hands over at most 16 results a call, so it is asked until it returns 0; only the first n
  // entries of the block are new.
  for (std::size_t n; (n = detector.Take(block)) > 0;) found.insert(found.end(), block.begin(), block.begin() + n);
}

}  // namespace

std::vector<RsidFound> FindRsid(const std::vector<double>& signal, int sampleRate, double nominal, double span) {
  std::vector<RsidFound> found;
  RsidDetector detector;
  // A refused configuration looks to the caller like a recording without bursts.
  if (!detector.Configure(sampleRate, nominal, span)) return found;
  constexpr std::size_t kPiece = 1 << 16;
  for (std::size_t at = 0; at < signal.size(); at += kPiece) {
    detector.Feed(std::span<const double>(signal).subspan(at, std::min(kPiece, signal.size() - at)));
    TakeAll(detector, found);
  }
  detector.Finish();
  TakeAll(detector, found);
  return found;
}

const std::vector<int>& KnownRsidNumbers() {
  static const std::vector<int> numbers = [] {
    RsidDetector detector;
    detector.Configure(8000, 1000.0);
    return detector.Numbers();
  }();
  return numbers;
}

}  // namespace tarnvik::testkit
