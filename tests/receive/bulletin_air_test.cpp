// Every bulletin mode through the air and back: the passage's symbols synthesised at
// every rate from the pure pieces, read by the tone detectors and decoded to text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bulletin_synth.h"
#include "receive/fsk_discriminator.h"
#include "receive/mfsk_decoder.h"
#include "receive/olivia_decoder.h"
#include "receive/rtty_decoder.h"
#include "receive/tone_detector.h"
#include "received_text.h"

namespace tarnvik {
namespace {

using receivetest::TakeAll;
using receivetest::TextOf;

// Sends a fixed text through each row of kModes at each rate and compares what comes back. testkit
// turns the text into stretches, tones or steps and those into samples; one of the three reading
// functions then takes the samples one at a time through a detector and a decoder, which collects
// characters in a ReceivedCharacters. For MFSK and Olivia the tones are compared as well, because
// their codes can mend a misread tone and the text alone would hide it. RTTY leaves `tones` empty.
// A second test bounds the peak of the synthesised samples.
struct Read {
  std::string text;
  std::vector<int> tones;
};

Read ReadRtty(const std::vector<double>& y, int rate, double centre) {
  FskDiscriminator discriminator;
  // EXPECT and not ASSERT, here and in the other readers, because ASSERT returns without a value
  // and cannot stand in a function that returns one.
  EXPECT_TRUE(ConfigureForRtty(discriminator, rate, centre));
  RttyDecoder decoder;
  decoder.Configure(rate);
  ReceivedCharacters out;
  EXPECT_TRUE(out.Allocate(4096));
  // The discriminator gives a decision for every sample, and `n` goes along as the sample number
  // for stamping.
  for (std::size_t n = 0; n < y.size(); ++n) decoder.Step(discriminator.Step(y[n]), n, out);
  return {TextOf(TakeAll(out)), {}};
}

Read ReadMfsk(const std::vector<double>& y, const MfskShape& shape, int rate, double centre) {
  ToneDetector detector;
  EXPECT_TRUE(ConfigureForMfsk(detector, shape, rate, centre));
  MfskDecoder decoder;
  decoder.Reset();
  ReceivedCharacters out;
  EXPECT_TRUE(out.Allocate(4096));
  Read read;
  ToneReading reading;
  for (const double x : y) {
    // Most samples only add to a symbol under way; `reading` is used just when Step reports one.
    if (!detector.Step(x, reading)) continue;
    read.tones.push_back(reading.tone);
    decoder.Symbol(std::span<const double>(reading.energy.data(), MfskShape::kTones), reading.sample, out);
  }
  // Must come before TakeAll, or characters the decoder gives out only at the end would be missing
  // from the text.
  decoder.Finish(out);
  read.text = TextOf(TakeAll(out));
  return read;
}

// The data bursts only: the receiver that knows the passage stops before the edge tones.
Read ReadOlivia(const std::vector<double>& y, const OliviaShape& shape, int rate, double centre, std::size_t bursts) {
  ToneDetector detector;
  EXPECT_TRUE(ConfigureForOlivia(detector, shape, rate, centre));
  OliviaDecoder decoder;
  decoder.Configure(shape);
  ReceivedCharacters out;
  EXPECT_TRUE(out.Allocate(4096));
  Read read;
  ToneReading reading;
  // Ends at the samples' end or after `bursts` readings, whichever is first, so a missed burst
  // shows as a shorter tone list and not as an endless loop.
  for (std::size_t n = 0; n < y.size() && read.tones.size() < bursts; ++n) {
    if (!detector.Step(y[n], reading)) continue;
    read.tones.push_back(reading.tone);
    // Only the shape's own tones are passed on, for example the first 8 energies for an 8-tone
    // shape.
    decoder.Symbol(std::span<const double>(reading.energy.data(), static_cast<std::size_t>(shape.tones)),
                   reading.sample, out);
  }
  read.text = TextOf(TakeAll(out));
  return read;
}

enum class Family { kRttyShaped, kRttyContinuous, kMfsk, kOlivia };

// Only the shape that `family` calls for is read; the other is a filler, and the RTTY rows use
// neither.
struct Mode {
  const char* name;
  Family family;
  MfskShape mfsk;
  OliviaShape olivia;
  double centre;
};

const Mode kModes[] = {
    {"RTTY 45.45 shaped", Family::kRttyShaped, kMfsk16, kOlivia8_500, 915.0},
    {"RTTY 45.45 phase-continuous", Family::kRttyContinuous, kMfsk16, kOlivia8_500, 1500.0},
    {"MFSK16", Family::kMfsk, kMfsk16, kOlivia8_500, 1500.0},
    {"MFSK32", Family::kMfsk, kMfsk32, kOlivia8_500, 2650.0},
    {"OLIVIA-8/250", Family::kOlivia, kMfsk16, kOlivia8_250, 1013.0},  // off the bin grid
    {"OLIVIA-8/500", Family::kOlivia, kMfsk16, kOlivia8_500, 2100.0},
    {"OLIVIA-16/500", Family::kOlivia, kMfsk16, kOlivia16_500, 1500.0},
};

// Capitals, figures and signs only: ITA2 has no small letters, so others would not read back as
// sent.
const std::string kRttyText = "CQ CQ DE N0CALL N0CALL PSE K 73 0123456789 ?/-.";
// Has bytes above 127 but neither NUL nor 127, which do not come back as plain text in every mode.
// The escape \xE9 ends before `t` because that is no hex digit.
const std::string kText = "cq de N0CALL: The quick brown fox, 0123456789 {~} \xE9t\xE9 \xFF";

TEST(BulletinAir, EveryModeAtEveryRateReadsBackAsSent) {
  for (const Mode& mode : kModes) {
    for (const int rate : testkit::kBulletinRates) {
      SCOPED_TRACE(testing::Message() << mode.name << " at " << rate << " Hz");
      switch (mode.family) {
        case Family::kRttyShaped:
        case Family::kRttyContinuous: {
          const std::vector<double> y = testkit::SynthRtty(testkit::RttyStretches(kRttyText), rate, mode.centre,
                                                           mode.family == Family::kRttyShaped);
          // The closing CR LF comes from the passage, not from the text.
          EXPECT_EQ(ReadRtty(y, rate, mode.centre).text, kRttyText + "\r\n");
          break;
        }
        case Family::kMfsk: {
          const std::vector<int> tones = testkit::MfskTones(kText);
          const Read read = ReadMfsk(testkit::SynthMfsk(mode.mfsk, tones, rate, mode.centre), mode.mfsk, rate, mode.centre);
          EXPECT_EQ(read.tones, tones);
          // The passage puts CR, 0x02, CR before the text and CR, 0x04, CR after it.
          EXPECT_EQ(read.text, "\r\x02\r" + kText + "\r\x04\r");
          break;
        }
        case Family::kOlivia: {
          const std::vector<OliviaStep> steps = testkit::OliviaSteps(mode.olivia, kText);
          std::vector<int> tones;
          for (const OliviaStep& s : steps) {
            // Steps of other kinds are left out, so the number of tones also tells ReadOlivia
            // where to stop.
            if (s.kind == OliviaStep::Kind::kBurst) tones.push_back(s.tone);
          }
          const Read read = ReadOlivia(testkit::SynthOlivia(mode.olivia, steps, rate, mode.centre), mode.olivia, rate,
                                       mode.centre, tones.size());
          EXPECT_EQ(read.tones, tones);
          EXPECT_EQ(read.text, kText);
          break;
        }
      }
    }
  }
}

// The synthesised passages stay within full scale, as the mixer expects of a channel.
TEST(BulletinAir, PassagesPeakAtFullScaleAtMost) {
  for (const int rate : testkit::kBulletinRates) {
    SCOPED_TRACE(rate);
    const auto peak = [](const std::vector<double>& y) {
      double p = 0.0;
      for (const double v : y) p = std::max(p, std::abs(v));
      return p;
    };
    EXPECT_LE(peak(testkit::SynthRtty(testkit::RttyStretches(kRttyText), rate, 1500.0, true)), 1.0);
    // The lower bound catches an empty or feeble signal, whose peak near 0 would pass the upper
    // one.
    EXPECT_GT(peak(testkit::SynthRtty(testkit::RttyStretches(kRttyText), rate, 1500.0, true)), 0.9);
    EXPECT_LE(peak(testkit::SynthMfsk(kMfsk16, testkit::MfskTones(kText), rate, 1500.0)), 1.0);
    for (const OliviaShape& shape : {kOlivia8_250, kOlivia8_500, kOlivia16_500}) {
      const double p = peak(testkit::SynthOlivia(shape, testkit::OliviaSteps(shape, kText), rate, 1500.0));
      // The margin of 1e-9 allows for rounding when the samples are summed.
      EXPECT_LE(p, 1.0 + 1e-9) << shape.tones << '/' << shape.bandwidthHz;
      EXPECT_GT(p, 0.9) << shape.tones << '/' << shape.bandwidthHz;
    }
  }
}

}  // namespace
}  // namespace tarnvik
