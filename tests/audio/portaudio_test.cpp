// PortAudio into a private PulseAudio null sink (scripts/with-null-sink), recorded
// from the sink's monitor with parec.
#include "audio/portaudio_device.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tarnvik {
namespace {

constexpr int kRate = 8000;
constexpr int kTones = 16;
constexpr double kToneAmplitude = 1200.0;  // sixteen in phase peak at 19200
constexpr int kBufferSamples = 1000;
constexpr int kToneBuffers = 24;  // 3 s
constexpr int kLoud = 500;        // a recorded sample above this is tone, not silence

double ToneHz(int k) { return 1000.0 + 100.0 * k; }

TEST(PortAudioDevice, DeviceNumbersPastTheLastOutputAreRejected) {
  const int count = static_cast<int>(ListOutputDevices().size());
  for (int number : {count, 99, -2}) {
    PortAudioDevice device;
    EXPECT_EQ(device.Open(number, MonoPcm16(kRate), nullptr, nullptr), WAVE_BAD_DEVICE_ID)
        << "device number " << number << " with " << count << " output devices";
  }
}

// Plays CSound's part: three buffers, recycled from the done reports.
struct Player {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::uintptr_t> done;  // header.user in report order

  static void OnDone(void* instance, int message, WaveHeader* header) {
    auto* self = static_cast<Player*>(instance);
    if (message != WAVE_MESSAGE_DONE) return;
    std::lock_guard lock(self->mutex);
    self->done.push_back(header->user);
    self->changed.notify_all();
  }

  std::size_t Count() {
    std::lock_guard lock(mutex);
    return done.size();
  }

  // The limit only keeps a device that stopped reporting from hanging the suite.
  bool WaitFor(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10),
                            [&] { return done.size() >= count; });
  }
};

void FillTones(WaveHeader& header, int buffer) {
  for (int i = 0; i < kBufferSamples; ++i) {
    const double t = static_cast<double>(buffer * kBufferSamples + i) / kRate;
    double v = 0.0;
    for (int k = 0; k < kTones; ++k) v += std::sin(2.0 * std::numbers::pi * ToneHz(k) * t);
    const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(kToneAmplitude * v));
    header.data[2 * i] = static_cast<std::uint8_t>(s & 0xFF);
    header.data[2 * i + 1] = static_cast<std::uint8_t>(s >> 8);
  }
}

// Amplitude at one frequency, Hann-windowed so the tone 50 Hz away does not leak in.
double Level(const std::vector<std::int16_t>& x, double hz) {
  const double w = 2.0 * std::numbers::pi * hz / kRate;
  const std::size_t n = x.size();
  double re = 0.0, im = 0.0, gain = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (n - 1));
    re += hann * x[i] * std::cos(w * i);
    im -= hann * x[i] * std::sin(w * i);
    gain += hann;
  }
  return 2.0 * std::hypot(re, im) / gain;
}

std::size_t LastLoud(const std::vector<std::int16_t>& x) {
  std::size_t last = x.size();
  while (last > 0 && std::abs(x[last - 1]) < kLoud) --last;
  return last;
}

// parec into a temp file, 8 kHz mono like the device plays.
class Recorder {
 public:
  bool Start(const std::string& source, std::string& why) {
    std::string pattern = testing::TempDir() + "tarnvik-rec-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
      why = "cannot create a temp file in " + testing::TempDir();
      return false;
    }
    path_ = pattern;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fd);
    const std::string device = "--device=" + source;
    // A low latency makes the idle null sink hand its monitor data over promptly
    // instead of in two-second blocks.
    const char* argv[] = {"parec",        device.c_str(), "--raw", "--format=s16le",
                          "--rate=8000",  "--channels=1", "--latency-msec=20", nullptr};
    const int error = posix_spawnp(&pid_, "parec", &actions, nullptr,
                                   const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fd);
    if (error != 0) {
      pid_ = -1;
      why = "cannot start parec";
      return false;
    }
    return true;
  }

  std::vector<std::int16_t> Read() const {
    std::ifstream in(path_, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                             static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
    }
    return samples;
  }

  // The monitor lags the sink: wait until the file shows quiet after the tones.
  bool WaitForEndOfSound() const {
    for (int i = 0; i < 100; ++i) {
      const std::vector<std::int16_t> x = Read();
      const std::size_t last = LastLoud(x);
      if (last > 0 && x.size() - last >= kRate / 5) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGINT);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  ~Recorder() {
    Stop();
    if (!path_.empty()) std::remove(path_.c_str());
  }

 private:
  pid_t pid_ = -1;
  std::string path_;
};

bool Succeeds(const std::string& command) { return std::system(command.c_str()) == 0; }

// A null sink of this test's own on the private daemon, made the default for this
// process: other tests playing into the shared sink at the same time would mix into
// the recording.
class OwnSink {
 public:
  OwnSink() : name_("tarnvik_test_" + std::to_string(getpid())) {
    const std::string load = "pactl load-module module-null-sink sink_name=" + name_;
    if (std::FILE* out = popen(load.c_str(), "r")) {
      if (std::fscanf(out, "%d", &module_) != 1) module_ = -1;
      pclose(out);
    }
    if (module_ < 0) return;
    if (const char* sink = std::getenv("PULSE_SINK")) saved_ = sink;
    setenv("PULSE_SINK", name_.c_str(), 1);
  }
  OwnSink(const OwnSink&) = delete;
  OwnSink& operator=(const OwnSink&) = delete;
  ~OwnSink() {
    if (module_ < 0) return;
    if (saved_.empty()) {
      unsetenv("PULSE_SINK");
    } else {
      setenv("PULSE_SINK", saved_.c_str(), 1);
    }
    Succeeds("pactl unload-module " + std::to_string(module_));
  }

  bool Loaded() const { return module_ >= 0; }
  const std::string& Name() const { return name_; }

  // Until the server lists parec's stream on the monitor, the start of the tones could
  // be lost.
  bool WaitForRecording() const {
    const std::string listed =
        "source=$(pactl list short sources | awk '$2 == \"" + name_ +
        ".monitor\" { print $1 }') && [ -n \"$source\" ] && "
        "pactl list short source-outputs | awk -v s=\"$source\" '$2 == s { found = 1 } "
        "END { exit !found }'";
    for (int i = 0; i < 100; ++i) {
      if (Succeeds(listed)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string name_;
  int module_ = -1;
  std::string saved_;
};

TEST(PortAudioDevice, PlaysSixteenTonesIntoTheNullSinkInQueueOrder) {
  if (std::getenv("TARNVIK_NULL_SINK") == nullptr || !Succeeds("pactl info >/dev/null 2>&1")) {
    GTEST_SKIP() << "PulseAudio could not start, so there is no null sink to play into "
                    "(run through scripts/with-null-sink)";
  }

  const OwnSink own;
  ASSERT_TRUE(own.Loaded()) << "the private PulseAudio daemon would not load a null sink";
  Recorder recorder;
  std::string why;
  ASSERT_TRUE(recorder.Start(own.Name() + ".monitor", why)) << why;
  ASSERT_TRUE(own.WaitForRecording()) << "parec never connected to PulseAudio";

  Player player;
  player.done.reserve(64);  // no allocation on PortAudio's thread
  PortAudioDevice device;
  ASSERT_EQ(device.Open(-1, MonoPcm16(kRate), &Player::OnDone, &player), WAVE_OK);
  ASSERT_EQ(device.Pause(), WAVE_OK);

  std::vector<std::uint8_t> data[3];
  WaveHeader headers[3];
  for (int b = 0; b < 3; ++b) {
    data[b].assign(2 * kBufferSamples, 0);
    headers[b].data = data[b].data();
    headers[b].bufferLength = 2 * kBufferSamples;
    ASSERT_EQ(device.Prepare(headers[b]), WAVE_OK);
  }

  std::uintptr_t written = 0;
  auto queue = [&](int b, bool tone) {
    if (tone) {
      FillTones(headers[b], static_cast<int>(written));
    } else {
      std::fill(data[b].begin(), data[b].end(), 0);
    }
    headers[b].user = written++;
    return device.Write(headers[b]);
  };

  ASSERT_EQ(queue(0, true), WAVE_OK);
  ASSERT_EQ(queue(1, true), WAVE_OK);
  ASSERT_EQ(device.Restart(), WAVE_OK);
  ASSERT_EQ(queue(2, true), WAVE_OK);
  for (int next = 3; next < kToneBuffers; ++next) {
    ASSERT_TRUE(player.WaitFor(static_cast<std::size_t>(next - 2)))
        << "no buffer-done report after " << next - 3 << " of " << next;
    ASSERT_EQ(queue(next % 3, true), WAVE_OK);
  }
  ASSERT_TRUE(player.WaitFor(kToneBuffers));

  // Paused with buffers queued: none may finish, and Reset hands them all back.
  ASSERT_EQ(device.Pause(), WAVE_OK);
  ASSERT_EQ(queue(0, false), WAVE_OK);
  ASSERT_EQ(queue(1, false), WAVE_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(player.Count(), static_cast<std::size_t>(kToneBuffers))
      << "a paused device finished a buffer";
  ASSERT_EQ(device.Reset(), WAVE_OK);
  EXPECT_EQ(player.Count(), written) << "Reset did not report the queued buffers";

  // Restarting primes the stream from the queue, so this Reset usually catches a
  // buffer part played.
  ASSERT_EQ(device.Pause(), WAVE_OK);
  ASSERT_EQ(queue(2, false), WAVE_OK);
  ASSERT_EQ(queue(0, false), WAVE_OK);
  ASSERT_EQ(queue(1, false), WAVE_OK);
  ASSERT_EQ(device.Restart(), WAVE_OK);
  ASSERT_EQ(device.Reset(), WAVE_OK);
  EXPECT_EQ(player.Count(), written) << "Reset did not report the queued buffers";

  // A Write after Reset plays again.
  ASSERT_EQ(queue(2, false), WAVE_OK);
  ASSERT_TRUE(player.WaitFor(written)) << "no playback after Reset";

  ASSERT_TRUE(recorder.WaitForEndOfSound()) << "no tones came out of the sink's monitor";
  EXPECT_EQ(device.Close(), WAVE_OK);
  recorder.Stop();

  {
    std::lock_guard lock(player.mutex);
    std::vector<std::uintptr_t> expected(written);
    for (std::uintptr_t i = 0; i < written; ++i) expected[i] = i;
    EXPECT_EQ(player.done, expected) << "buffers reported out of queue order";
  }

  // Only the tone buffers were loud: trim to them.
  const std::vector<std::int16_t> recording = recorder.Read();
  std::size_t first = 0;
  const std::size_t last = LastLoud(recording);
  while (first < last && std::abs(recording[first]) < kLoud) ++first;
  ASSERT_GE(last - first, static_cast<std::size_t>(kRate * 5 / 2))
      << "of " << recording.size() << " samples recorded, " << last - first << " are tone";
  const std::vector<std::int16_t> sound(recording.begin() + static_cast<std::ptrdiff_t>(first),
                                        recording.begin() + static_cast<std::ptrdiff_t>(last));

  double gaps = Level(sound, ToneHz(0) - 50.0);
  for (int k = 0; k < kTones; ++k) gaps = std::max(gaps, Level(sound, ToneHz(k) + 50.0));
  for (int k = 0; k < kTones; ++k) {
    const double level = Level(sound, ToneHz(k));
    EXPECT_GT(level, 10.0 * gaps) << ToneHz(k) << " Hz is not clearly above the gaps";
    EXPECT_GT(level, kToneAmplitude / 2) << ToneHz(k) << " Hz";
    EXPECT_LT(level, kToneAmplitude * 2) << ToneHz(k) << " Hz";
  }
}

}  // namespace
}  // namespace tarnvik
