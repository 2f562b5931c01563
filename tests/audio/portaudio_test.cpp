// PortAudio into a private PulseAudio null sink (scripts/with-null-sink), recorded
// from the sink's monitor with parec.
#include "audio/portaudio_sink.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <numbers>
#include <span>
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

// Level() is called below without a rate and falls back to kCaptureRate, so this has to stay equal
// to it or the measured frequencies shift.
constexpr int kRate = 8000;
constexpr int kTones = 16;
constexpr double kToneAmplitude = 1200.0;  // sixteen in phase peak at 19200
constexpr int kBufferSamples = 1000;
constexpr int kToneBuffers = 24;  // 3 s

// Tones run from 1000 to 2500 Hz in steps of 100, which leaves the midpoints 50 Hz away free to
// measure as gaps.
double ToneHz(int k) { return 1000.0 + 100.0 * k; }

TEST(PortAudioSink, DeviceNumbersPastTheLastOutputAreRejected) {
  const int count = static_cast<int>(ListOutputDevices().size());
  // Device numbers count from 0, so count itself is the first one past the end; -2 lies below the
  // -1 that the next test opens successfully.
  for (int number : {count, 99, -2}) {
    PortAudioSink sink;
    EXPECT_EQ(sink.Open(number, kRate, kBufferSamples), AudioFailure::kNoSuchDevice)
        << "device number " << number << " with " << count << " output devices";
    // A refused Open must leave the sink closed, so even an empty block gets kNotOpen.
    EXPECT_EQ(sink.Write(std::span<const std::int16_t>()), AudioFailure::kNotOpen);
  }
}

std::vector<std::int16_t> Tones(int buffer) {
  std::vector<std::int16_t> block(kBufferSamples);
  for (int i = 0; i < kBufferSamples; ++i) {
    // Time runs on from the start of the whole sound, not of the block. Block 1 starts at 0.125 s,
    // where 1100 Hz has done 137.5 cycles; restarting at zero would flip its phase at the seam.
    const double t = static_cast<double>(buffer * kBufferSamples + i) / kRate;
    double v = 0.0;
    for (int k = 0; k < kTones; ++k) v += std::sin(2.0 * std::numbers::pi * ToneHz(k) * t);
    block[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(kToneAmplitude * v);
  }
  return block;
}

TEST(PortAudioSink, PlaysSixteenTonesIntoTheNullSinkPacedByTheCard) {
  if (!testkit::NullSinkAvailable()) {
    GTEST_SKIP() << "PulseAudio could not start, so there is no null sink to play into "
                    "(run through scripts/with-null-sink)";
  }

  // Constructing this sets PULSE_SINK, so it comes before the sink opens; declared first, it is
  // destroyed last, after the sink and recorder.
  const OwnSink own;
  ASSERT_TRUE(own.Loaded()) << "the private PulseAudio daemon would not load a null sink";
  Recorder recorder;
  std::string why;
  ASSERT_TRUE(recorder.Start(own.Name() + ".monitor", why)) << why;
  ASSERT_TRUE(own.WaitForRecording()) << "parec never connected to PulseAudio";

  PortAudioSink sink;
  ASSERT_EQ(sink.Open(-1, kRate, kBufferSamples), AudioFailure::kNone);
  EXPECT_EQ(sink.Open(-1, kRate, kBufferSamples), AudioFailure::kDeviceInUse);
  std::vector<std::vector<std::int16_t>> blocks;
  for (int b = 0; b < kToneBuffers; ++b) blocks.push_back(Tones(b));
  // The card takes every block, paced: no Write or Drain times out.
  for (const auto& block : blocks) ASSERT_EQ(sink.Write(block), AudioFailure::kNone);
  ASSERT_EQ(sink.Drain(), AudioFailure::kNone);
  const std::uint64_t dry = sink.Underflows();
  EXPECT_GE(dry, 1u) << "a drained card has played all it had";

  // A drained card plays again.
  const std::vector<std::int16_t> quiet(kBufferSamples, 0);
  // Zeros stay below kLoud, so these blocks do not lengthen the stretch trimmed out below.
  ASSERT_EQ(sink.Write(quiet), AudioFailure::kNone);
  ASSERT_EQ(sink.Write(quiet), AudioFailure::kNone);
  ASSERT_EQ(sink.Drain(), AudioFailure::kNone);
  EXPECT_GT(sink.Underflows(), dry);

  ASSERT_TRUE(recorder.WaitForEndOfSound()) << "no tones came out of the sink's monitor";
  sink.Close();
  sink.Close();
  // Stop waits for parec to exit, so the file is no longer growing when it is read.
  recorder.Stop();

  // Only the tone blocks were loud: trim to them.
  const std::vector<std::int16_t> recording = recorder.Read();
  std::size_t first = 0;
  const std::size_t last = LastLoud(recording);
  while (first < last && std::abs(recording[first]) < kLoud) ++first;
  // 20000 of the 24000 tone samples must survive. A silent recording gives last = 0 and fails
  // here, before Level divides by its window sum.
  ASSERT_GE(last - first, static_cast<std::size_t>(kRate * 5 / 2))
      << "of " << recording.size() << " samples recorded, " << last - first << " are tone";
  const std::vector<std::int16_t> sound(recording.begin() + static_cast<std::ptrdiff_t>(first),
                                        recording.begin() + static_cast<std::ptrdiff_t>(last));

  // The loudest of 17 midpoints, 950 to 2550 Hz, serves as the noise floor.
  double gaps = Level(sound, ToneHz(0) - 50.0);
  for (int k = 0; k < kTones; ++k) gaps = std::max(gaps, Level(sound, ToneHz(k) + 50.0));
  for (int k = 0; k < kTones; ++k) {
    const double level = Level(sound, ToneHz(k));
    EXPECT_GT(level, 10.0 * gaps) << ToneHz(k) << " Hz is not clearly above the gaps";
    // Level returns a sine's amplitude, so each tone may land between 600 and 2400 around the 1200
    // generated.
    EXPECT_GT(level, kToneAmplitude / 2) << ToneHz(k) << " Hz";
    EXPECT_LT(level, kToneAmplitude * 2) << ToneHz(k) << " Hz";
  }
}

}  // namespace
}  // namespace tarnvik
