// The whole station's sound path on a real output: the engine thread, its sound output and
// PortAudio's default device, into a private PulseAudio null sink, recorded back.
#include <gtest/gtest.h>

#include <algorithm>

#include "audio/portaudio_sink.h"
#include "engine_fixtures.h"
#include "pulse_capture.h"

namespace tarnvik {
namespace {

using namespace testkit;

TEST(EngineSound, SixteenCarriersReachTheSoundCardOnTheirFrequencies) {
  if (!NullSinkAvailable()) {
    GTEST_SKIP() << "PulseAudio could not start, so there is no null sink to play into "
                    "(run through scripts/with-null-sink)";
  }
  const OwnSink own;
  ASSERT_TRUE(own.Loaded()) << "the private PulseAudio daemon would not load a null sink";
  Recorder recorder;
  std::string why;
  ASSERT_TRUE(recorder.Start(own.Name() + ".monitor", why)) << why;
  ASSERT_TRUE(own.WaitForRecording()) << "parec never connected to PulseAudio";

  EngineRig rig;
  rig.wiring.output = [] { return std::make_unique<PortAudioSink>(); };
  rig.wiring.beforeFirstBlock = [](int, SignalChannel& g, const ChannelPlan&) {
    g.Push(MODE_BPSK);
    g.Push(CODE_CARRIER_ON);
  };
  rig.settings.settings.sampleRate = kCaptureRate;
  EngineThread engine(rig.wiring);
  engine.Start(rig.settings);
  // The null sink wakes in blocks of about two seconds; play well past that.
  std::this_thread::sleep_for(std::chrono::seconds(5));
  rig.Stop(engine);
  ASSERT_FALSE(engine.Ended()) << ::testing::PrintToString(rig.Events());
  ASSERT_TRUE(recorder.WaitForEndOfSound()) << "nothing came out of the sink's monitor";
  recorder.Stop();

  const std::vector<std::int16_t> recording = recorder.Read();
  std::size_t first = 0;
  const std::size_t last = LastLoud(recording);
  while (first < last && std::abs(recording[first]) < kLoud) ++first;
  ASSERT_GE(last - first, static_cast<std::size_t>(2 * kCaptureRate)) << "too little sound recorded";
  const std::vector<std::int16_t> sound(recording.begin() + static_cast<std::ptrdiff_t>(first),
                                        recording.begin() + static_cast<std::ptrdiff_t>(last));
  // A carrier with nothing queued idles with reversals: its energy sits within a
  // symbol rate of the channel frequency, none of it halfway to the next channel.
  auto channelLevel = [&](double f) {
    return std::max({Level(sound, f), Level(sound, f - 15.625), Level(sound, f + 15.625)});
  };
  double gaps = Level(sound, 950.0);
  for (int j = 0; j < kChannelCount; ++j) gaps = std::max(gaps, Level(sound, 1050.0 + 100 * j));
  for (int j = 0; j < kChannelCount; ++j) {
    const double f = 1000.0 + 100 * j;
    EXPECT_GT(channelLevel(f), 10.0 * gaps) << "channel " << j + 1 << " at " << f << " Hz";
    EXPECT_GT(channelLevel(f), 300.0) << "channel " << j + 1 << " at " << f << " Hz";
  }
}

}  // namespace
}  // namespace tarnvik
