#pragma once

// A test-side transmitter for the bulletin modes (RTTY, MFSK, Olivia), put together from
// the pure pieces in src/signal as a modulator would use them: the passages' symbols, the
// tone tables, the timing at 8000 Hz, the shaping. Whole passages at once, into vectors.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "signal/mfsk_shape.h"
#include "signal/olivia_passage.h"
#include "signal/olivia_shape.h"
#include "signal/rtty_passage.h"

namespace tarnvik::testkit {

inline constexpr int kBulletinRates[] = {8000, 11025, 22050, 44100};

// A passage's symbols for a whole text, the text given whenever the passage wants it and
// its end after the last byte.
std::vector<RttyStretch> RttyStretches(std::string_view text);
std::vector<int> MfskTones(std::string_view text);
std::vector<OliviaStep> OliviaSteps(const OliviaShape& shape, std::string_view text);

// Samples at `rate` of the symbols on the channel centred at `centre`, peak at most 1.
// RTTY: the shaped keying, or one phase-continuous oscillator.
std::vector<double> SynthRtty(const std::vector<RttyStretch>& stretches, int rate, double centre, bool shaped);
std::vector<double> SynthMfsk(const MfskShape& shape, const std::vector<int>& tones, int rate, double centre);
// Bursts at their exact times, whatever the rate, with the +/-90 degree phase rule.
std::vector<double> SynthOlivia(const OliviaShape& shape, const std::vector<OliviaStep>& steps, int rate,
                                double centre, std::uint32_t seed = 1);

// Text of `length` bytes from a seed: printable ASCII with spaces and newlines, for
// spectra and long round trips.
std::string RandomText(std::size_t length, std::uint32_t seed);

}  // namespace tarnvik::testkit
