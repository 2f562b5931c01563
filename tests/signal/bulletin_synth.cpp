/*
 * Turns text into a mode's symbols, and symbols into a vector of samples. Text is fed to a passage
 * as it asks, and its symbols are collected until it is done; the list then goes to the
 * synthesiser for that mode. Times are summed at 8000 Hz and converted at the boundaries, so
 * rounding doesn't build up over a long passage. RTTY and MFSK write their samples in sequence,
 * while Olivia adds overlapping bursts into one buffer.
 */
#include "bulletin_synth.h"

#include <cmath>
#include <numbers>
#include <random>

#include "signal/continuous_phase.h"
#include "signal/mfsk_passage.h"
#include "signal/rtty_shaping.h"
#include "signal/sample_timing.h"

namespace tarnvik::testkit {
namespace {

// Feeds a passage whenever it asks, byte by byte, then ends it.
template <class Passage>
void Feed(Passage& passage, std::string_view text, std::size_t& at) {
  // The position is the caller's, so each call goes on where the last one stopped. The loop relies
  // on the passage ceasing to ask once it has been given the end.
  while (passage.WantsInput()) {
    if (at < text.size()) {
      // The cast keeps bytes above 127 from turning negative where char is signed.
      passage.PutByte(static_cast<std::uint8_t>(text[at++]));
    } else {
      passage.PutEnd();
    }
  }
}

}  // namespace

std::vector<RttyStretch> RttyStretches(std::string_view text) {
  RttyPassage passage;
  passage.Start();
  std::vector<RttyStretch> out;
  std::size_t at = 0;
  while (!passage.Done()) {
    // Feeding comes before taking a symbol, so the passage has its input before it is asked for
    // output. Stretches of no length are left out.
    Feed(passage, text, at);
    const RttyStretch s = passage.Next();
    if (s.samples8k > 0) out.push_back(s);
  }
  return out;
}

std::vector<int> MfskTones(std::string_view text) {
  MfskPassage passage;
  passage.Start();
  std::vector<int> out;
  std::size_t at = 0;
  while (!passage.Done()) {
    Feed(passage, text, at);
    const int tone = passage.NextTone();
    if (tone >= 0) out.push_back(tone);
  }
  return out;
}

std::vector<OliviaStep> OliviaSteps(const OliviaShape& shape, std::string_view text) {
  OliviaPassage passage;
  // The shape is set before the start, as the passage needs it to lay out its steps.
  passage.Configure(shape);
  passage.Start();
  std::vector<OliviaStep> out;
  std::size_t at = 0;
  while (!passage.Done()) {
    Feed(passage, text, at);
    const OliviaStep s = passage.Next();
    if (s.kind != OliviaStep::Kind::kNone) out.push_back(s);
  }
  return out;
}

std::vector<double> SynthRtty(const std::vector<RttyStretch>& stretches, int rate, double centre, bool shaped) {
  std::int64_t total8k = 0;
  for (const RttyStretch& s : stretches) total8k += s.samples8k;
  std::vector<double> out(static_cast<std::size_t>(SampleAt(total8k, rate)));
  std::vector<double> step(static_cast<std::size_t>(RttyPulseLength(rate)));
  RttyStepResponse(rate, step);
  const double scale = RttyEnvelopeScale(step);
  RttyEnvelope mark;
  RttyEnvelope space;
  mark.Configure(step);
  space.Configure(step);
  ContinuousPhaseTone tone;
  const double markStep = 2.0 * std::numbers::pi * RttyMarkHz(centre) / rate;
  const double spaceStep = 2.0 * std::numbers::pi * RttySpaceHz(centre) / rate;
  std::int64_t at8k = 0;
  for (const RttyStretch& s : stretches) {
    // Each stretch runs between two converted running totals, so neighbours meet with no gap or
    // shared sample at any rate.
    const std::int64_t first = SampleAt(at8k, rate);
    at8k += s.samples8k;
    const std::int64_t end = SampleAt(at8k, rate);
    tone.SetFrequency(s.key == RttyKey::kMark ? RttyMarkHz(centre) : RttySpaceHz(centre), rate);
    for (std::int64_t n = first; n < end; ++n) {
      double& y = out[static_cast<std::size_t>(n)];
      // Both envelopes advance on every sample, and a silent stretch keys neither, so they die
      // away by themselves. They lag the keying by about 60 ms, so shaped output changes that much
      // later than unshaped.
      if (shaped) {
        // Two free-running oscillators, each through its own envelope.
        const double em = mark.Next(s.key == RttyKey::kMark);
        const double es = space.Next(s.key == RttyKey::kSpace);
        const auto t = static_cast<double>(n);
        y = scale * (em * std::sin(markStep * t) + es * std::sin(spaceStep * t));
      } else {
        // The oscillator is stepped even in silence, which keeps its phase running on.
        const double v = tone.Next();
        y = s.key == RttyKey::kOff ? 0.0 : v;
      }
    }
  }
  return out;
}

std::vector<double> SynthMfsk(const MfskShape& shape, const std::vector<int>& tones, int rate, double centre) {
  const auto symbols = static_cast<std::int64_t>(tones.size());
  // The size is the rounded end of the last symbol, which the symbol lengths add up to, so n stays
  // within the buffer. At 11025 Hz three symbols of 512 end at 705.6, 1411.2 and 2116.8, giving
  // 706, 705 and 706 samples, 2117 in all.
  std::vector<double> out(static_cast<std::size_t>(SampleAt(symbols * shape.symbolSamples8k, rate)));
  ContinuousPhaseTone tone;
  std::size_t n = 0;
  for (std::int64_t s = 0; s < symbols; ++s) {
    tone.SetFrequency(shape.ToneHz(centre, tones[static_cast<std::size_t>(s)]), rate);
    for (int i = 0; i < SymbolSamples(s, shape.symbolSamples8k, rate); ++i) out[n++] = tone.Next();
  }
  return out;
}

std::vector<double> SynthOlivia(const OliviaShape& shape, const std::vector<OliviaStep>& steps, int rate,
                                double centre, std::uint32_t seed) {
  std::int64_t total8k = 0;
  for (const OliviaStep& s : steps) total8k += s.samples8k;
  total8k += shape.BurstSamples8k();  // room for a last burst's second half
  std::vector<double> out(static_cast<std::size_t>(SampleAt(total8k, rate)));
  OliviaPhaseSigns signs(seed);
  int phase = 0;
  // A negative value means that no burst came just before, so there is no phase to follow on from.
  int lastBin = -1;
  std::int64_t at8k = 0;
  // Adds a tone from `at8k` for `length8k` (both at 8000 Hz, exact in time), shaped by
  // `envelope` of the time into it in samples at 8000 Hz.
  const auto add = [&](std::int64_t start8k, int length8k, double hz, double radians, auto envelope) {
    const double startSeconds = static_cast<double>(start8k) / kModeClockRate;
    // Rounding up picks the first sample at or after the start, so tau is never meaningfully
    // negative. At 11025 Hz a start at 128 falls on 176.4; sample 177 comes first, and its tau
    // keeps the remaining 0.6 of a sample.
    const auto first = static_cast<std::int64_t>(std::ceil(startSeconds * rate));
    const auto end = static_cast<std::int64_t>(std::ceil((startSeconds + static_cast<double>(length8k) / kModeClockRate) * rate));
    for (std::int64_t n = first; n < end && n < static_cast<std::int64_t>(out.size()); ++n) {
      const double tau = static_cast<double>(n) / rate - startSeconds;
      // Adding is essential: a burst begins while the one before it is still fading, and
      // assignment would wipe out that second half.
      out[static_cast<std::size_t>(n)] +=
          envelope(tau * kModeClockRate) * std::cos(2.0 * std::numbers::pi * hz * tau + radians);
    }
  };
  for (const OliviaStep& s : steps) {
    if (s.kind == OliviaStep::Kind::kEdgeTone) {
      // Each edge tone starts again at phase 0.
      add(at8k, kOliviaEdgeToneSamples8k, shape.EdgeToneHz(centre, s.tone == 1), 0.0,
          [](double t8k) { return OliviaEdgeToneEnvelope(t8k); });
      lastBin = -1;
    } else if (s.kind == OliviaStep::Kind::kBurst) {
      const int bin = shape.ToneBin(centre, s.tone);
      // The first burst after an edge tone or at the start has phase 0 and draws no sign; each
      // later one draws exactly one.
      phase = lastBin < 0 ? 0 : OliviaNextPhase(phase, lastBin, bin, signs.Next());
      lastBin = bin;
      const double length = shape.BurstSamples8k();
      add(at8k, shape.BurstSamples8k(), shape.ToneHz(centre, s.tone), phase * std::numbers::pi / 2.0,
          [length](double t8k) { return OliviaBurstWindow(t8k / length); });
    }
    // A burst step is half as long as the burst just added, which is what makes neighbours
    // overlap.
    at8k += s.samples8k;
  }
  return out;
}

std::string RandomText(std::size_t length, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pick(0, 99);
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    const int r = pick(random);
    // Of 100 draws 15 give a space, 2 a newline and the rest a second draw for '!' to '~'. Draws
    // of 94 to 99 wrap round, so '!' to '&' come up twice as often as the others.
    text += r < 15 ? ' ' : r < 17 ? '\n' : static_cast<char>('!' + pick(random) % 94);
  }
  return text;
}

}  // namespace tarnvik::testkit
