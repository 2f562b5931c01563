#pragma once

#include <cstdint>
#include <memory>

namespace tarnvik {

// The PCM format record an output is opened with.
struct WaveFormat {
  int formatTag = 1;  // PCM
  int channels = 1;
  int samplesPerSecond = 8000;
  int averageBytesPerSecond = 16000;
  int blockAlign = 2;
  int bitsPerSample = 16;
  int extraSize = 0;
};

WaveFormat MonoPcm16(int sampleRate) noexcept;

// One buffer handed to an output: CSound owns it, the device plays it.
struct WaveHeader {
  std::uint8_t* data = nullptr;
  int bufferLength = 0;  // bytes to play
  int flags = 0;
  int loops = 0;
  std::uintptr_t user = 0;
  bool prepared = false;
};

// Result codes of an output: 0 success; 2..12 an output's own failures to open or
// prepare, with the meanings of the audio error table.
enum WaveResult : int {
  WAVE_OK = 0,
  WAVE_ERROR = 1,
  WAVE_BAD_DEVICE_ID = 2,
  WAVE_NOT_ENABLED = 3,
  WAVE_ALLOCATED = 4,
  WAVE_INVALID_HANDLE = 5,
  WAVE_NO_DRIVER = 6,
  WAVE_NO_MEMORY = 7,
  WAVE_NOT_SUPPORTED = 8,
  WAVE_BAD_ERROR_NUMBER = 9,
  WAVE_INVALID_FLAG = 10,
  WAVE_INVALID_PARAMETER = 11,
  WAVE_HANDLE_BUSY = 12,
  WAVE_BAD_FORMAT = 32,
};

// The notification of a finished buffer; devices send no other.
inline constexpr int WAVE_MESSAGE_DONE = 957;

// Called for every finished buffer, in queue order: on the device's own thread
// (PortAudio's, or a player thread), or inside Reset and Close. It never waits, so a
// device may call it from a real-time thread.
using WaveCallback = void (*)(void* instance, int message, WaveHeader* header);

// What a wave output service does, for one device. Open, Pause, Restart, Prepare,
// Write, Reset and Close are called from one thread (the engine's).
class WaveOut {
 public:
  virtual ~WaveOut() = default;

  // deviceIndex: -1 the default output, 0.. a device number.
  virtual int Open(int deviceIndex, const WaveFormat& format, WaveCallback callback,
                   void* instance) = 0;
  // A paused device keeps its queue and plays nothing.
  virtual int Pause() = 0;
  virtual int Restart() = 0;
  virtual int Prepare(WaveHeader& header) = 0;
  virtual int Unprepare(WaveHeader& header) = 0;
  // Queues a prepared buffer; buffers play in the order queued.
  virtual int Write(WaveHeader& header) = 0;
  // Stops playback and reports every queued buffer as finished.
  virtual int Reset() = 0;
  virtual int Close() = 0;
};


}  // namespace tarnvik
