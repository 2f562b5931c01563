#include "audio/portaudio_device.h"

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
#include <thread>
#include <optional>

#include "audio/sound.h"

namespace tarnvik {
namespace {

constexpr int kBytesPerFrame = 2;  // 16-bit mono

int ToWaveResult(PaError error) noexcept {
  switch (error) {
    case paNoError: return WAVE_OK;
    case paInvalidDevice: return WAVE_BAD_DEVICE_ID;
    case paDeviceUnavailable: return WAVE_ALLOCATED;
    case paInsufficientMemory: return WAVE_NO_MEMORY;
    case paInvalidSampleRate:
    case paSampleFormatNotSupported:
    case paInvalidChannelCount:
      return WAVE_BAD_FORMAT;
    case paNotInitialized:
    case paHostApiNotFound:
    case paInvalidHostApi:
      return WAVE_NO_DRIVER;
    case paBadStreamPtr: return WAVE_INVALID_HANDLE;
    case paInvalidFlag: return WAVE_INVALID_FLAG;
    default: return WAVE_ERROR;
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

// Buffers from Write to the stream callback, without a lock either side could wait on.
class HeaderQueue {
 public:
  static constexpr std::size_t kCapacity = 8;

  // Producer only.
  bool Push(WaveHeader* header) noexcept {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == kCapacity) return false;
    slots_[tail % kCapacity] = header;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  // real-time: consumer only; nullptr when empty.
  WaveHeader* Pop() noexcept {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return nullptr;
    WaveHeader* header = slots_[head % kCapacity];
    head_.store(head + 1, std::memory_order_release);
    return header;
  }

 private:
  std::array<WaveHeader*, kCapacity> slots_{};
  alignas(64) std::atomic<std::size_t> head_{0};
  alignas(64) std::atomic<std::size_t> tail_{0};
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

struct PortAudioDevice::State {
  std::optional<PortAudioSession> session;
  PaStream* stream = nullptr;
  bool running = false;
  WaveCallback callback = nullptr;
  void* instance = nullptr;

  std::atomic<bool> paused{false};
  std::atomic<std::uint64_t> framesRendered{0};
  HeaderQueue queue;
  // The stream callback's while the stream runs; the engine thread's once it stopped.
  WaveHeader* current = nullptr;
  int position = 0;

  // real-time: the owner's report never waits.
  void Report(WaveHeader* header) noexcept {
    if (callback != nullptr) callback(instance, WAVE_MESSAGE_DONE, header);
  }

  // real-time: fills one period from the queue, silence where it runs out.
  void Render(std::uint8_t* out, std::size_t bytes) noexcept {
    framesRendered.fetch_add(bytes / kBytesPerFrame, std::memory_order_relaxed);
    if (paused.load(std::memory_order_acquire)) {
      std::memset(out, 0, bytes);
      return;
    }
    while (bytes > 0) {
      if (current == nullptr) {
        current = queue.Pop();
        position = 0;
        if (current == nullptr) {
          std::memset(out, 0, bytes);
          return;
        }
      }
      const std::size_t left = static_cast<std::size_t>(current->bufferLength - position);
      const std::size_t n = std::min(bytes, left);
      if (n > 0) std::memcpy(out, current->data + position, n);
      out += n;
      bytes -= n;
      position += static_cast<int>(n);
      if (position >= current->bufferLength) {
        WaveHeader* done = current;
        current = nullptr;
        Report(done);
      }
    }
  }

  // real-time: PortAudio's thread.
  static int StreamCallback(const void*, void* output, unsigned long frames,
                            const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags,
                            void* user) noexcept {
    static_cast<State*>(user)->Render(static_cast<std::uint8_t*>(output),
                                      frames * kBytesPerFrame);
    return paContinue;
  }

  // Some sound servers take a new stream's first samples only after seconds (an idle
  // PulseAudio null sink wakes every two): the output's time-out for a buffer would
  // take that for a dead card. Open returns once a tenth of a second has been taken,
  // or after five seconds, when a card that is really stuck will time out as usual.
  void WaitUntilFlowing(int sampleRate) {
    const auto wanted = static_cast<std::uint64_t>(sampleRate / 10);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (framesRendered.load(std::memory_order_relaxed) < wanted &&
           std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  int Start() {
    const PaError error = Pa_StartStream(stream);
    if (error != paNoError) return ToWaveResult(error);
    running = true;
    return WAVE_OK;
  }

  // Abort rather than stop: Reset must not wait for the card to play out its latency.
  int StopAndReport() {
    int result = WAVE_OK;
    if (running) {
      result = ToWaveResult(Pa_AbortStream(stream));
      running = false;
    }
    if (current != nullptr) {
      WaveHeader* done = current;
      current = nullptr;
      Report(done);
    }
    while (WaveHeader* header = queue.Pop()) Report(header);
    position = 0;
    return result;
  }
};

PortAudioDevice::PortAudioDevice() : state_(std::make_unique<State>()) {}

PortAudioDevice::~PortAudioDevice() {
  if (state_->stream != nullptr) Close();
}

int PortAudioDevice::Open(int deviceIndex, const WaveFormat& format, WaveCallback callback,
                          void* instance) {
  State& s = *state_;
  if (s.stream != nullptr) return WAVE_ALLOCATED;
  if (format.formatTag != 1 || format.channels != 1 || format.bitsPerSample != 16 ||
      format.samplesPerSecond <= 0) {
    return WAVE_BAD_FORMAT;
  }

  s.session.emplace();
  if (s.session->error() != paNoError) {
    const int code = ToWaveResult(s.session->error());
    s.session.reset();
    return code == WAVE_ERROR ? WAVE_NO_DRIVER : code;
  }

  if (OutputDeviceAt(0) == paNoDevice) {
    // Not a number out of range: there is nothing to play on.
    s.session.reset();
    return kNoDeviceError;
  }
  const PaDeviceIndex device =
      deviceIndex == -1 ? Pa_GetDefaultOutputDevice() : OutputDeviceAt(deviceIndex);
  const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
  if (info == nullptr) {
    s.session.reset();
    return WAVE_BAD_DEVICE_ID;
  }

  PaStreamParameters output{};
  output.device = device;
  output.channelCount = 1;
  output.sampleFormat = paInt16;
  // The engine runs three buffers ahead; a high latency only adds safety.
  output.suggestedLatency = info->defaultHighOutputLatency;

  s.callback = callback;
  s.instance = instance;
  s.paused.store(false);
  s.current = nullptr;
  s.position = 0;
  PaError error = Pa_OpenStream(&s.stream, nullptr, &output, format.samplesPerSecond,
                                paFramesPerBufferUnspecified, paNoFlag, &State::StreamCallback,
                                &s);
  if (error != paNoError) {
    s.stream = nullptr;
    s.session.reset();
    return ToWaveResult(error);
  }
  const int code = s.Start();
  if (code != WAVE_OK) {
    Pa_CloseStream(s.stream);
    s.stream = nullptr;
    s.session.reset();
    return code;
  }
  s.WaitUntilFlowing(format.samplesPerSecond);
  return WAVE_OK;
}

int PortAudioDevice::Pause() {
  if (state_->stream == nullptr) return WAVE_INVALID_HANDLE;
  state_->paused.store(true, std::memory_order_release);
  return WAVE_OK;
}

int PortAudioDevice::Restart() {
  State& s = *state_;
  if (s.stream == nullptr) return WAVE_INVALID_HANDLE;
  s.paused.store(false, std::memory_order_release);
  return s.running ? WAVE_OK : s.Start();
}

int PortAudioDevice::Prepare(WaveHeader& header) {
  if (state_->stream == nullptr) return WAVE_INVALID_HANDLE;
  if (header.bufferLength < 0 || (header.data == nullptr && header.bufferLength > 0)) {
    return WAVE_INVALID_PARAMETER;
  }
  header.prepared = true;
  return WAVE_OK;
}

int PortAudioDevice::Unprepare(WaveHeader& header) {
  if (state_->stream == nullptr) return WAVE_INVALID_HANDLE;
  header.prepared = false;
  return WAVE_OK;
}

int PortAudioDevice::Write(WaveHeader& header) {
  State& s = *state_;
  if (s.stream == nullptr) return WAVE_INVALID_HANDLE;
  if (!header.prepared) return WAVE_INVALID_PARAMETER;
  if (header.bufferLength < 0 || (header.data == nullptr && header.bufferLength > 0)) {
    return WAVE_INVALID_PARAMETER;
  }
  if (!s.queue.Push(&header)) return WAVE_NO_MEMORY;
  if (!s.running && !s.paused.load(std::memory_order_relaxed)) return s.Start();
  return WAVE_OK;
}

int PortAudioDevice::Reset() {
  if (state_->stream == nullptr) return WAVE_INVALID_HANDLE;
  return state_->StopAndReport();
}

int PortAudioDevice::Close() {
  State& s = *state_;
  if (s.stream == nullptr) return WAVE_INVALID_HANDLE;
  int result = s.StopAndReport();
  const int closed = ToWaveResult(Pa_CloseStream(s.stream));
  if (result == WAVE_OK) result = closed;
  s.stream = nullptr;
  s.callback = nullptr;
  s.instance = nullptr;
  s.session.reset();
  return result;
}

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
    std::fprintf(out, "No sound output device found\n");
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
