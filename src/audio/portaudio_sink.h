#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_sink.h"

namespace tarnvik {

// The sound card through PortAudio: 16-bit mono at the run's rate. Device numbers count
// only the devices that can play, in PortAudio's order; -1 is PortAudio's default
// output. PortAudio's callback only copies what is queued and plays silence when there
// is none; it takes no lock and notifies no condition variable.
class PortAudioSink : public SoundSink {
 public:
  PortAudioSink();
  PortAudioSink(const PortAudioSink&) = delete;
  PortAudioSink& operator=(const PortAudioSink&) = delete;
  ~PortAudioSink() override;

  AudioFailure Open(int device, int sampleRate, int blockSamples) override;
  AudioFailure Write(std::span<const std::int16_t> block) noexcept override;
  AudioFailure Drain() noexcept override;
  // After the queue has drained, waits for PortAudio to play what it has taken.
  void Close() noexcept override;
  std::uint64_t Underflows() const noexcept override;
  // A new PortAudio session, so that the device list is that of now: a USB interface
  // plugged in again, a sound server restarted.
  bool CanReopen() const noexcept override { return true; }
  AudioFailure Reopen(int device) override;
  AudioFailure Resume() noexcept override;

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
