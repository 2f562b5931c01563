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

#include "pulse_capture.h"

namespace tarnvik {
namespace {

using testkit::Level;
using testkit::kLoud;
using testkit::LastLoud;
using testkit::OwnSink;
using testkit::Recorder;

// Also the rate parec records at, which Level assumes by default, so changing one without the
// other would shift every measured tone.
constexpr int kRate = 8000;
constexpr int kTones = 16;
constexpr double kToneAmplitude = 1200.0;  // sixteen in phase peak at 19200
constexpr int kBufferSamples = 1000;
constexpr int kToneBuffers = 24;  // 3 s

// The tones run from 1000 to 2500 Hz, below the 4000 Hz limit of an 8000 Hz stream, and 100 Hz
// apart so the midpoints between them can serve as silence checks.
double ToneHz(int k) { return 1000.0 + 100.0 * k; }

// Valid outputs are 0 to count - 1, so count is the first number past the end; -1 is left out
// because the playback test opens with it.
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
    // The count is cumulative, so a report that arrived before the call satisfies the wait at
    // once.
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10),
                            [&] { return done.size() >= count; });
  }
};

void FillTones(WaveHeader& header, int buffer) {
  for (int i = 0; i < kBufferSamples; ++i) {
    // Time runs on from the buffer's place in the stream, so buffer 2 starts at 2000 / 8000 = 0.25
    // s. Restarting each buffer at zero would break the phase at the joins and spread energy into
    // the gaps.
    const double t = static_cast<double>(buffer * kBufferSamples + i) / kRate;
    double v = 0.0;
    for (int k = 0; k < kTones; ++k) v += std::sin(2.0 * std::numbers::pi * ToneHz(k) * t);
    // Going through the unsigned type makes the byte split plain for negatives: -2 becomes 0xFFFE,
    // stored as FE then FF.
    const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(kToneAmplitude * v));
    header.data[2 * i] = static_cast<std::uint8_t>(s & 0xFF);
    header.data[2 * i + 1] = static_cast<std::uint8_t>(s >> 8);
  }
}

TEST(PortAudioDevice, PlaysSixteenTonesIntoTheNullSinkInQueueOrder) {
  if (!testkit::NullSinkAvailable()) {
    GTEST_SKIP() << "PulseAudio could not start, so there is no null sink to play into "
                    "(run through scripts/with-null-sink)";
  }

  // Must exist before the device opens, because it points PULSE_SINK at the new sink. Declared
  // before the recorder, it is destroyed after it, so parec stops before the sink is unloaded.
  const OwnSink own;
  ASSERT_TRUE(own.Loaded()) << "the private PulseAudio daemon would not load a null sink";
  Recorder recorder;
  std::string why;
  ASSERT_TRUE(recorder.Start(own.Name() + ".monitor", why)) << why;
  ASSERT_TRUE(own.WaitForRecording()) << "parec never connected to PulseAudio";

  Player player;
  // The test queues 30 buffers in all: 24 of tones, then 2, 3 and 1 of silence.
  player.done.reserve(64);  // no allocation on PortAudio's thread
  PortAudioDevice device;
  ASSERT_EQ(device.Open(-1, MonoPcm16(kRate), &Player::OnDone, &player), WAVE_OK);
  ASSERT_EQ(device.Pause(), WAVE_OK);

  std::vector<std::uint8_t> data[3];
  WaveHeader headers[3];
  for (int b = 0; b < 3; ++b) {
    // The headers keep raw pointers into these vectors, so later refills overwrite the bytes in
    // place and never resize.
    data[b].assign(2 * kBufferSamples, 0);
    headers[b].data = data[b].data();
    headers[b].bufferLength = 2 * kBufferSamples;
    ASSERT_EQ(device.Prepare(headers[b]), WAVE_OK);
  }

  std::uintptr_t written = 0;
  // Call only for a buffer the device has handed back. The running number places the tone in time,
  // tags the header and, once incremented, is the total of reports to expect.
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
    // Buffer next % 3 was last queued as number next - 3, so it is free after next - 2 reports:
    // number 3 reuses buffer 0 after one report.
    ASSERT_TRUE(player.WaitFor(static_cast<std::size_t>(next - 2)))
        << "no buffer-done report after " << next - 3 << " of " << next;
    ASSERT_EQ(queue(next % 3, true), WAVE_OK);
  }
  ASSERT_TRUE(player.WaitFor(kToneBuffers));

  // Paused with buffers queued: none may finish, and Reset hands them all back.
  ASSERT_EQ(device.Pause(), WAVE_OK);
  ASSERT_EQ(queue(0, false), WAVE_OK);
  ASSERT_EQ(queue(1, false), WAVE_OK);
  // The two queued buffers last 125 ms each, so a device that ignored the pause would have
  // finished both by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(player.Count(), static_cast<std::size_t>(kToneBuffers))
      << "a paused device finished a buffer";
  ASSERT_EQ(device.Reset(), WAVE_OK);
  // Checked without waiting: the reports must have arrived by the time Reset returns.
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
  // One past the last loud sample, or 0 for a silent recording, in which case the loop stops at
  // once and the length check fails.
  const std::size_t last = LastLoud(recording);
  while (first < last && std::abs(recording[first]) < kLoud) ++first;
  // Asks for 20000 samples, 2.5 s of the 3 s played.
  ASSERT_GE(last - first, static_cast<std::size_t>(kRate * 5 / 2))
      << "of " << recording.size() << " samples recorded, " << last - first << " are tone";
  const std::vector<std::int16_t> sound(recording.begin() + static_cast<std::ptrdiff_t>(first),
                                        recording.begin() + static_cast<std::ptrdiff_t>(last));

  // The loudest of 17 points, from 950 to 2550 Hz, becomes the noise floor, so one noisy gap is
  // enough to raise the bar for every tone.
  double gaps = Level(sound, ToneHz(0) - 50.0);
  for (int k = 0; k < kTones; ++k) gaps = std::max(gaps, Level(sound, ToneHz(k) + 50.0));
  for (int k = 0; k < kTones; ++k) {
    const double level = Level(sound, ToneHz(k));
    EXPECT_GT(level, 10.0 * gaps) << ToneHz(k) << " Hz is not clearly above the gaps";
    // Level returns an amplitude, so about 1200 is expected; 600 to 2400 leaves room for a change
    // of gain on the way.
    EXPECT_GT(level, kToneAmplitude / 2) << ToneHz(k) << " Hz";
    EXPECT_LT(level, kToneAmplitude * 2) << ToneHz(k) << " Hz";
  }
}

}  // namespace
}  // namespace tarnvik
