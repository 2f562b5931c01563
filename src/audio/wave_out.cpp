/*
 * Builds the output format record for 16-bit mono at a given rate.
 */
#include "audio/wave_out.h"

namespace tarnvik {

WaveFormat MonoPcm16(int sampleRate) noexcept {
  WaveFormat format;
  format.samplesPerSecond = sampleRate;
  format.averageBytesPerSecond = 2 * sampleRate;
  return format;
}

}  // namespace tarnvik
