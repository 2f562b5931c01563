#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audio/wave_out.h"

namespace tarnvik {

// The sound card through PortAudio: 16-bit mono at the format's rate. Device numbers
// count only the devices that can play, in PortAudio's order; -1 is PortAudio's
// default output.
class PortAudioDevice : public WaveOut {
 public:
  PortAudioDevice();
  PortAudioDevice(const PortAudioDevice&) = delete;
  PortAudioDevice& operator=(const PortAudioDevice&) = delete;
  ~PortAudioDevice() override;

  int Open(int deviceIndex, const WaveFormat& format, WaveCallback callback,
           void* instance) override;
  // The stream keeps running and plays silence; the queue waits.
  int Pause() override;
  int Restart() override;
  int Prepare(WaveHeader& header) override;
  int Unprepare(WaveHeader& header) override;
  // Eight buffers may wait besides the one playing; beyond that WAVE_NO_MEMORY, and
  // WAVE_INVALID_PARAMETER for a header not prepared.
  int Write(WaveHeader& header) override;
  // Stops the stream and reports what was queued, on the calling thread. Playback
  // resumes with the next Write, or with Restart if paused.
  int Reset() override;
  // Reports what was still queued, like Reset, then releases the card.
  int Close() override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

struct OutputDeviceInfo {
  int deviceIndex;  // the number Open takes
  std::string name;
  std::string hostApi;
  int defaultSampleRate;
  bool isDefault;
};

// Empty when PortAudio cannot start.
std::vector<OutputDeviceInfo> ListOutputDevices();

// The Card text that selects a device: its number (device + 1), name and host API, as
// in "5 USB Audio CODEC: - (hw:2,0) [ALSA]".
std::string CardTextOf(const OutputDeviceInfo& device);

// The lines of --list-cards: the Card text of every device. False when there is no
// output device at all.
bool PrintCards(std::FILE* out);

}  // namespace tarnvik
