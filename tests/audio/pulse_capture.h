#pragma once

// Recording what the station plays into a private PulseAudio null sink
// (scripts/with-null-sink): a sink of the test's own, parec on its monitor, and the
// level of a tone in the recording.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace tarnvik::testkit {

inline constexpr int kCaptureRate = 8000;  // parec records at this rate
inline constexpr int kLoud = 500;          // a recorded sample above this is sound, not silence

// True when the private daemon is there to play into.
inline bool NullSinkAvailable() {
  return std::getenv("TARNVIK_NULL_SINK") != nullptr && std::system("pactl info >/dev/null 2>&1") == 0;
}

// Amplitude at one frequency, Hann-windowed so the tone 50 Hz away does not leak in.
inline double Level(const std::vector<std::int16_t>& x, double hz, int rate = kCaptureRate) {
  const double w = 2.0 * std::numbers::pi * hz / rate;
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

inline std::size_t LastLoud(const std::vector<std::int16_t>& x) {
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
      if (last > 0 && x.size() - last >= kCaptureRate / 5) return true;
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

inline bool Succeeds(const std::string& command) { return std::system(command.c_str()) == 0; }

// Until the server lists parec's stream on the sink's monitor.
inline bool WaitForRecordingOn(const std::string& sink) {
  const std::string listed =
      "source=$(pactl list short sources | awk '$2 == \"" + sink +
      ".monitor\" { print $1 }') && [ -n \"$source\" ] && "
      "pactl list short source-outputs | awk -v s=\"$source\" '$2 == s { found = 1 } "
      "END { exit !found }'";
  for (int i = 0; i < 100; ++i) {
    if (Succeeds(listed)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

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
  bool WaitForRecording() const { return WaitForRecordingOn(name_); }

 private:
  std::string name_;
  int module_ = -1;
  std::string saved_;
};

}  // namespace tarnvik::testkit
