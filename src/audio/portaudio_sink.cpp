#include "audio/portaudio_sink.h"

#include <alsa/error.h>
#include <dlfcn.h>
#include <portaudio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <semaphore>

#include "audio/block_queue.h"

namespace tarnvik {
namespace {

AudioFailure FailureOf(PaError error) noexcept {
  switch (error) {
    case paNoError: return AudioFailure::kNone;
    case paInvalidDevice: return AudioFailure::kNoSuchDevice;
    case paDeviceUnavailable: return AudioFailure::kDeviceInUse;
    case paInsufficientMemory: return AudioFailure::kSystemMemory;
    case paNotInitialized:
    case paHostApiNotFound:
    case paInvalidHostApi:
      return AudioFailure::kNoDriver;
    case paBadStreamPtr: return AudioFailure::kInvalidHandle;
    case paInvalidFlag: return AudioFailure::kInvalidFlag;
    default: return AudioFailure::kUnknown;  // a rate or format the card does not take, among others
  }
}

extern "C" void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
extern "C" void IgnoreJackMessage(const char*) {}

// Probing every ALSA plugin and a JACK server that is not running prints a screenful
// of errors the operator can do nothing about. The JACK hooks are looked up because
// only PortAudio links JACK, and only when it was built with it.
class QuietProbing {
 public:
  using JackMessage = void (*)(const char*);

  QuietProbing() {
    snd_lib_error_set_handler(&IgnoreAlsaError);
    for (int i = 0; i < 2; ++i) {
      jack_[i] = static_cast<JackMessage*>(dlsym(RTLD_DEFAULT, kJackHooks[i]));
      if (jack_[i] == nullptr) continue;
      saved_[i] = *jack_[i];
      *jack_[i] = &IgnoreJackMessage;
    }
  }
  QuietProbing(const QuietProbing&) = delete;
  QuietProbing& operator=(const QuietProbing&) = delete;
  ~QuietProbing() {
    for (int i = 0; i < 2; ++i) {
      if (jack_[i] != nullptr) *jack_[i] = saved_[i];
    }
    snd_lib_error_set_handler(nullptr);
  }

 private:
  static constexpr const char* kJackHooks[2] = {"jack_error_callback", "jack_info_callback"};
  JackMessage* jack_[2] = {};
  JackMessage saved_[2] = {};
};

// Pa_Initialize counts its callers but is not thread-safe, and the error hooks are
// process-wide: both go under one lock.
std::mutex& PortAudioLock() {
  static std::mutex lock;
  return lock;
}

// One reference on PortAudio.
class PortAudioSession {
 public:
  PortAudioSession() {
    std::lock_guard lock(PortAudioLock());
    QuietProbing quiet;
    error_ = Pa_Initialize();
  }
  PortAudioSession(const PortAudioSession&) = delete;
  PortAudioSession& operator=(const PortAudioSession&) = delete;
  ~PortAudioSession() {
    if (error_ != paNoError) return;
    std::lock_guard lock(PortAudioLock());
    Pa_Terminate();
  }

  PaError error() const noexcept { return error_; }

 private:
  PaError error_ = paNotInitialized;
};

// Output devices only, so the operator's numbers skip capture-only cards.
PaDeviceIndex OutputDeviceAt(int number) {
  if (number < 0) return paNoDevice;
  const PaDeviceIndex count = Pa_GetDeviceCount();
  int seen = 0;
  for (PaDeviceIndex i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info == nullptr || info->maxOutputChannels <= 0) continue;
    if (seen++ == number) return i;
  }
  return paNoDevice;
}

}  // namespace

struct PortAudioSink::State {
  std::optional<PortAudioSession> session;
  PaStream* stream = nullptr;
  bool failed = false;  // a Write or Drain timed out: Close plays nothing out
  bool writeFailed = false;  // a Write timed out: Reopen may play on what it left queued
  bool held = false;         // reopened, its blocks waiting for Resume
  bool flowed = false;       // the stream took its first tenth of a second in time
  int sampleRate = 0;
  BlockQueue queue;

  // The callback's while the stream runs.
  int position = 0;  // samples of the front block already played
  std::uint64_t framesRendered = 0;
  std::uint64_t flowingAt = 0;  // frames after which Open may return; 0 once told
  std::binary_semaphore flowing{0};

  // real-time: fills one period from the queue, silence where it runs out.
  void Render(std::int16_t* out, std::size_t frames) noexcept {
    framesRendered += frames;
    if (flowingAt != 0 && framesRendered >= flowingAt) {
      flowingAt = 0;
      flowing.release();
    }
    while (frames > 0) {
      const BlockQueue::Block* block = queue.Front();
      if (block == nullptr) {
        std::fill_n(out, frames, std::int16_t{0});
        return;
      }
      const std::size_t n = std::min(frames, static_cast<std::size_t>(block->count - position));
      std::copy_n(block->samples + position, n, out);
      out += n;
      frames -= n;
      position += static_cast<int>(n);
      if (position >= block->count) {
        position = 0;
        queue.Pop();
      }
    }
  }

  // real-time: PortAudio's thread.
  static int StreamCallback(const void*, void* output, unsigned long frames,
                            const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags,
                            void* user) noexcept {
    static_cast<State*>(user)->Render(static_cast<std::int16_t*>(output), frames);
    return paContinue;
  }

  // Some sound servers take a new stream's first samples only after seconds (an idle
  // PulseAudio null sink wakes every two): the time-out for a block would take that for
  // a dead card. Open returns once a tenth of a second has been taken, or after five
  // seconds, when a card that is really stuck will time out as usual.
  void WaitUntilFlowing() { flowed = flowing.try_acquire_for(std::chrono::seconds(5)); }

  void Release() noexcept {
    Pa_CloseStream(stream);
    stream = nullptr;
    session.reset();
  }

  // A session of its own every time, so that a card plugged in since is listed; then
  // the stream on the device, started and flowing. ready: the queue for the stream,
  // false when its memory cannot be had.
  template <class Ready>
  AudioFailure Start(int deviceIndex, Ready ready) {
    session.emplace();
    if (session->error() != paNoError) {
      const AudioFailure failure = FailureOf(session->error());
      session.reset();
      return failure == AudioFailure::kUnknown ? AudioFailure::kNoDriver : failure;
    }
    if (OutputDeviceAt(0) == paNoDevice) {
      // Not a number out of range: there is nothing to play on.
      session.reset();
      return AudioFailure::kNoOutputDevice;
    }
    const PaDeviceIndex device = deviceIndex == -1 ? Pa_GetDefaultOutputDevice() : OutputDeviceAt(deviceIndex);
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (info == nullptr) {
      session.reset();
      return AudioFailure::kNoSuchDevice;
    }
    if (!ready()) {
      session.reset();
      return AudioFailure::kOutOfMemory;
    }

    PaStreamParameters output{};
    output.device = device;
    output.channelCount = 1;
    output.sampleFormat = paInt16;
    // The engine runs three blocks ahead; a high latency only adds safety.
    output.suggestedLatency = info->defaultHighOutputLatency;

    failed = false;
    framesRendered = 0;
    flowingAt = static_cast<std::uint64_t>(std::max(sampleRate / 10, 1));
    while (flowing.try_acquire()) {
    }
    PaError error = Pa_OpenStream(&stream, nullptr, &output, sampleRate, paFramesPerBufferUnspecified, paNoFlag,
                                  &State::StreamCallback, this);
    if (error != paNoError) {
      stream = nullptr;
      session.reset();
      return FailureOf(error);
    }
    error = Pa_StartStream(stream);
    if (error != paNoError) {
      Release();
      return FailureOf(error);
    }
    WaitUntilFlowing();
    return AudioFailure::kNone;
  }
};

PortAudioSink::PortAudioSink() : state_(std::make_unique<State>()) {}

PortAudioSink::~PortAudioSink() { Close(); }

AudioFailure PortAudioSink::Open(int deviceIndex, int sampleRate, int blockSamples) {
  State& s = *state_;
  if (s.stream != nullptr) return AudioFailure::kDeviceInUse;
  if (sampleRate <= 0) return AudioFailure::kUnknown;
  s.sampleRate = sampleRate;
  s.writeFailed = false;
  s.held = false;
  return s.Start(deviceIndex, [&] {
    s.position = 0;
    return s.queue.Reset(blockSamples);
  });
}

AudioFailure PortAudioSink::Reopen(int deviceIndex) {
  State& s = *state_;
  if (s.stream != nullptr) return AudioFailure::kDeviceInUse;
  // Only a Write that timed out leaves blocks behind, with the writer owed its room.
  if (!s.writeFailed || s.sampleRate <= 0) return AudioFailure::kNotOpen;
  // What the card had not played stays queued, the front block where it stopped, and
  // waits while the new stream plays silence: the transmitter is keyed in between.
  const AudioFailure failure = s.Start(deviceIndex, [&] {
    s.queue.Hold();
    return true;
  });
  if (failure != AudioFailure::kNone) return failure;
  if (!s.flowed) {
    // Opened, but it takes nothing: still gone.
    Pa_AbortStream(s.stream);
    s.Release();
    return AudioFailure::kTimedOut;
  }
  s.held = true;
  return AudioFailure::kNone;
}

AudioFailure PortAudioSink::Resume() noexcept {
  State& s = *state_;
  if (s.stream == nullptr || !s.held) return AudioFailure::kNotOpen;
  s.queue.StartPlaying();
  if (!s.queue.WaitForRoom()) {
    // The blocks that did not play stay for the next Reopen.
    Pa_AbortStream(s.stream);
    s.Release();
    s.held = false;
    return AudioFailure::kTimedOut;
  }
  s.held = false;
  s.writeFailed = false;
  return AudioFailure::kNone;
}

AudioFailure PortAudioSink::Write(std::span<const std::int16_t> block) noexcept {
  State& s = *state_;
  if (s.stream == nullptr) return AudioFailure::kNotOpen;
  if (s.held) return AudioFailure::kNotOpen;
  if (s.queue.Push(block)) return AudioFailure::kNone;
  s.failed = true;
  s.writeFailed = true;
  return AudioFailure::kTimedOut;
}

AudioFailure PortAudioSink::Drain() noexcept {
  State& s = *state_;
  if (s.stream == nullptr) return AudioFailure::kNotOpen;
  if (s.queue.Drain()) return AudioFailure::kNone;
  s.failed = true;
  return AudioFailure::kTimedOut;
}

void PortAudioSink::Close() noexcept {
  State& s = *state_;
  if (s.stream == nullptr) return;
  if (!s.failed && s.queue.Drain()) {
    // The card still holds up to its latency of what the queue gave it; Stop plays it.
    Pa_StopStream(s.stream);
  } else {
    Pa_AbortStream(s.stream);
  }
  s.Release();
}

std::uint64_t PortAudioSink::Underflows() const noexcept { return state_->queue.Underflows(); }

std::vector<OutputDeviceInfo> ListOutputDevices() {
  std::vector<OutputDeviceInfo> devices;
  PortAudioSession session;
  if (session.error() != paNoError) return devices;
  const PaDeviceIndex defaultDevice = Pa_GetDefaultOutputDevice();
  const PaDeviceIndex count = Pa_GetDeviceCount();
  for (PaDeviceIndex i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info == nullptr || info->maxOutputChannels <= 0) continue;
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    devices.push_back({static_cast<int>(devices.size()), info->name ? info->name : "",
                       api && api->name ? api->name : "",
                       static_cast<int>(std::lround(info->defaultSampleRate)),
                       i == defaultDevice});
  }
  return devices;
}

std::string CardTextOf(const OutputDeviceInfo& device) {
  return std::to_string(device.deviceIndex + 1) + " " + device.name +
         (device.hostApi.empty() ? "" : " [" + device.hostApi + "]");
}

bool PrintCards(std::FILE* out) {
  const std::vector<OutputDeviceInfo> devices = ListOutputDevices();
  if (devices.empty()) {
    std::fprintf(out, "%s\n", AudioFailureText(AudioFailure::kNoOutputDevice));
    return false;
  }
  const auto isDefault = [](const OutputDeviceInfo& d) { return d.isDefault; };
  const auto defaultDevice = std::find_if(devices.begin(), devices.end(), isDefault);
  std::fprintf(out, "Card -1 Auto (the default output: %s)\n",
               defaultDevice == devices.end() ? "none" : CardTextOf(*defaultDevice).c_str());
  for (const OutputDeviceInfo& d : devices) std::fprintf(out, "Card %s\n", CardTextOf(d).c_str());
  std::fprintf(out, "(--card and the Card field take the number or a part of the name, in any case)\n");
  return true;
}

}  // namespace tarnvik
