#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/wave_out.h"

namespace tarnvik {

// What the file and null outputs accept at Open: they stand for the one default
// device, and they write what a 16-bit mono card would play.
inline int CheckOpenRequest(int deviceIndex, const WaveFormat& format) noexcept {
  if (deviceIndex != -1 && deviceIndex != 0) return WAVE_BAD_DEVICE_ID;
  const std::int64_t rate = format.samplesPerSecond;
  if (format.formatTag != 1 || format.channels != 1 || format.bitsPerSample != 16 ||
      format.blockAlign != 2 || rate <= 0 || format.averageBytesPerSecond != 2 * rate) {
    return WAVE_BAD_FORMAT;
  }
  return WAVE_OK;
}

inline int PrepareBuffer(WaveHeader& header) noexcept {
  if (header.data == nullptr || header.bufferLength < 0) return WAVE_INVALID_PARAMETER;
  header.prepared = true;
  return WAVE_OK;
}

// The samples of a buffer: whole ones only.
inline int SamplesOf(const WaveHeader& header) noexcept { return header.bufferLength / 2; }

// Three buffers stay queued in turn; room for more than that keeps Write from allocating.
inline constexpr std::size_t kQueueReserve = 8;

}  // namespace tarnvik
