#pragma once

// An RSID receiver for the tests, built from the description of the code alone: it
// measures the energy of the sixteen tones of a candidate centre over windows of one
// symbol length, reads the strongest tone of each of fifteen symbols, and takes what
// matches a mode's code word in all but at most one tone. The start is then found to the
// sample and the centre to a fraction of a hertz, where the tones hold the most energy.

#include <cstdint>
#include <vector>

namespace tarnvik::testkit {

struct RsidFound {
  std::int64_t start = 0;  // first sample of the first tone
  int number = 0;          // the mode's RSID number
  double centre = 0.0;     // Hz
  int wrongTones = 0;
};

// Every burst whose centre lies within `span` Hz of `nominal`, in order of time.
std::vector<RsidFound> FindRsid(const std::vector<double>& signal, int sampleRate, double nominal,
                                double span = 4.0);

// The mode numbers the detector knows: those of the station's seven modes.
const std::vector<int>& KnownRsidNumbers();

}  // namespace tarnvik::testkit
