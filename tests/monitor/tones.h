#pragma once

#include <cmath>
#include <numbers>
#include <vector>

namespace tarnvik::testing {

struct Tone {
  double hz;
  double amplitude;  // in 16-bit units
};

// A sum of sines in 16-bit units, the way the engine posts its mix.
inline std::vector<float> Tones(const std::vector<Tone>& tones, int sampleRate, int count,
                                long firstSample = 0) {
  std::vector<float> samples(count, 0.0f);
  for (int i = 0; i < count; ++i) {
    double value = 0.0;
    for (const Tone& tone : tones) {
      value += tone.amplitude *
               std::sin(2.0 * std::numbers::pi * tone.hz * (firstSample + i) / sampleRate + 0.3);
    }
    samples[i] = static_cast<float>(value);
  }
  return samples;
}

}  // namespace tarnvik::testing
