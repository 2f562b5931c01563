#pragma once

// The product RSID detector (src/receive) over a whole recording.

#include <vector>

#include "receive/rsid_detector.h"

namespace tarnvik::testkit {

using RsidFound = tarnvik::RsidFound;

// Every burst whose centre lies within `span` Hz of `nominal`, in order of time.
std::vector<RsidFound> FindRsid(const std::vector<double>& signal, int sampleRate, double nominal,
                                double span = RsidDetector::kDefaultSpan);

// The mode numbers the detector knows: those of the station's modes.
const std::vector<int>& KnownRsidNumbers();

}  // namespace tarnvik::testkit
