#include "audio/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "fake_wave_out.h"

namespace tarnvik {
namespace {

using testkit::FakeWaveOut;
using testkit::WaitFor;

class LogRecorder : public SoundLog {
 public:
  void UnderflowLine(const char* text) noexcept override {
    std::lock_guard lock(mutex);
    lines.emplace_back(text);
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

struct Rig {
  explicit Rig(int rate, int bufferLength) {
    EXPECT_EQ(sound.Open(MonoPcm16(rate), bufferLength, 0, -1), 0);
  }
  std::vector<double> Block(double value) const { return std::vector<double>(8192, value); }
  int Write(double value) {
    const auto block = Block(value);
    return sound.Write(block.data(), 8192);
  }
  int DeviceWrites() {
    std::lock_guard lock(dev.mutex);
    return static_cast<int>(std::count(dev.calls.begin(), dev.calls.end(), "write"));
  }
  // Plays the device by hand until `done` is set; returns how many buffers it finished.
  int PlayUntil(const std::atomic<bool>& done) {
    int completed = 0;
    while (!done.load()) {
      if (device->Complete()) {
        ++completed;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    return completed;
  }
  // Closes on another thread while the device plays; returns the buffers finished.
  int CloseWhilePlaying() {
    std::atomic<bool> closed{false};
    std::thread closer([&] {
      sound.Close();
      closed = true;
    });
    const int completed = PlayUntil(closed);
    closer.join();
    return completed;
  }
  std::vector<std::int16_t> FirstSamples(std::size_t buffer) {
    std::lock_guard lock(dev.mutex);
    return dev.played.at(buffer);
  }

  FakeWaveOut::Shared dev;
  FakeWaveOut* device = new FakeWaveOut(dev);
  LogRecorder log;
  CSound sound{std::unique_ptr<WaveOut>(device), &log};
};

TEST(SoundPacing, FirstTwoWritesReturnAtOnceThePlaybackStartsAtTheSecondTheThirdWaits) {
  Rig rig(8000, 8192);
  {
    std::lock_guard lock(rig.dev.mutex);
    EXPECT_EQ(rig.dev.calls, (std::vector<std::string>{"open", "pause", "prepare", "prepare", "prepare"}));
  }
  std::atomic<int> returned{0};
  std::thread engine([&] {
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(rig.Write(k), 8192);
      ++returned;
    }
  });
  ASSERT_TRUE(WaitFor(rig.dev, [](auto& s) { return s.queue.size() == 3; }));
  // All three are queued and nothing has played: the third write cannot have returned.
  EXPECT_EQ(returned.load(), 2);
  {
    std::lock_guard lock(rig.dev.mutex);
    EXPECT_EQ(std::vector<std::string>(rig.dev.calls.begin() + 5, rig.dev.calls.end()),
              (std::vector<std::string>{"write", "write", "restart", "write"}));
  }
  ASSERT_TRUE(rig.device->Complete());
  ASSERT_TRUE(WaitFor(rig.dev, [](auto& s) { return s.played.size() == 4; }));
  ASSERT_TRUE(rig.device->Complete());
  engine.join();
  EXPECT_EQ(returned.load(), 4);
  EXPECT_EQ(rig.CloseWhilePlaying(), 2);
  EXPECT_TRUE(rig.log.lines.empty());
}

TEST(SoundPacing, At22050HzEverySecondWriteQueuesABuffer) {
  Rig rig(22050, 16384);
  const int expected[] = {0, 1, 1, 2, 2};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(rig.Write(k), 8192);
    EXPECT_EQ(rig.DeviceWrites(), expected[k]) << "after write " << k + 1;
  }
  // The odd block waits in a half-filled buffer; Close queues it shortened and plays it out.
  EXPECT_EQ(rig.CloseWhilePlaying(), 3);
  EXPECT_EQ(rig.FirstSamples(2).size(), 8192u);
  EXPECT_EQ(rig.FirstSamples(2)[0], 4);
  EXPECT_EQ(rig.FirstSamples(1).size(), 16384u);
}

TEST(SoundPacing, CloseAfterOneBlockPlaysItOutAlthoughTheDeviceIsStillPaused) {
  Rig rig(8000, 8192);
  EXPECT_EQ(rig.Write(7), 8192);
  EXPECT_EQ(rig.CloseWhilePlaying(), 1);
  EXPECT_EQ(rig.sound.lastError, 0);
}

TEST(SoundUnderflow, DropsExactlyOneBlockAndLogsOneLine) {
  Rig rig(8000, 8192);
  EXPECT_EQ(rig.Write(1), 8192);
  EXPECT_EQ(rig.Write(2), 8192);
  // The device plays everything it has and runs dry.
  EXPECT_TRUE(rig.device->Complete());
  EXPECT_TRUE(rig.device->Complete());
  EXPECT_FALSE(rig.device->Complete());
  for (double v : {3, 4, 5}) EXPECT_EQ(rig.Write(v), 8192);
  EXPECT_EQ(rig.log.lines, std::vector<std::string>{"ERROR - Output buffers Underflowed"});
  EXPECT_EQ(rig.sound.lastError, 0);
  EXPECT_EQ(rig.CloseWhilePlaying(), 2);
  std::lock_guard lock(rig.dev.mutex);
  std::vector<int> firsts;
  for (const auto& b : rig.dev.played) firsts.push_back(b[0]);
  EXPECT_EQ(firsts, (std::vector<int>{1, 2, 4, 5}));
}

// A device may finish a buffer before Write has moved on to the next one: that must
// read as a device running dry, never as one with all three buffers queued.
TEST(SoundUnderflow, ADeviceFasterThanTheEngineNeverStallsIt) {
  Rig rig(8000, 8192);
  rig.dev.instant = true;
  for (int k = 0; k < 12; ++k) {
    ASSERT_EQ(rig.Write(k), 8192) << "write " << k;
    ASSERT_EQ(rig.sound.lastError, 0);
  }
  EXPECT_FALSE(rig.log.lines.empty());
  rig.sound.Close();
  EXPECT_EQ(rig.sound.lastError, 0);
}

TEST(SoundFailures, StalledDeviceTimesOutWith116AndCloses) {
  Rig rig(8000, 8192);
  EXPECT_EQ(rig.Write(1), 8192);
  EXPECT_EQ(rig.Write(2), 8192);
  EXPECT_EQ(rig.Write(3), -1);
  EXPECT_EQ(rig.sound.lastError, 116);
  EXPECT_FALSE(rig.sound.IsOpen());
  {
    std::lock_guard lock(rig.dev.mutex);
    EXPECT_TRUE(rig.dev.closed);
  }
  EXPECT_EQ(rig.Write(4), -1);
  EXPECT_EQ(rig.sound.lastError, 114);
}

TEST(SoundFailures, WriteBeforeOpenIs114AndCloseIsHarmless) {
  FakeWaveOut::Shared dev;
  CSound sound(std::make_unique<FakeWaveOut>(dev), nullptr);
  const std::vector<double> block(8192, 0.0);
  EXPECT_EQ(sound.Write(block.data(), 8192), -1);
  EXPECT_EQ(sound.lastError, 114);
  sound.Close();
  sound.Close();
  EXPECT_TRUE(dev.calls.empty());
}

TEST(SoundFailures, OpenAndPrepareFailuresReturnTheDeviceCodeAndReleaseEverything) {
  {
    FakeWaveOut::Shared dev;
    dev.openResult = 2;
    CSound sound(std::make_unique<FakeWaveOut>(dev), nullptr);
    EXPECT_EQ(sound.Open(MonoPcm16(8000), 8192, 0, 99), 2);
    EXPECT_FALSE(sound.IsOpen());
    EXPECT_EQ(dev.calls, std::vector<std::string>{"open"});
  }
  {
    FakeWaveOut::Shared dev;
    dev.prepareResult = 11;
    CSound sound(std::make_unique<FakeWaveOut>(dev), nullptr);
    EXPECT_EQ(sound.Open(MonoPcm16(8000), 8192, 0, -1), 11);
    EXPECT_FALSE(sound.IsOpen());
    EXPECT_TRUE(dev.closed);
  }
}

TEST(SoundFailures, AQueueFailureEndsTheOutputWithItsCode) {
  Rig rig(8000, 8192);
  rig.dev.writeResult = 5;
  EXPECT_EQ(rig.Write(1), -1);
  EXPECT_EQ(rig.sound.lastError, 5);
  EXPECT_FALSE(rig.sound.IsOpen());
}

TEST(SoundConversion, TruncatesTowardZeroAndSaturates) {
  struct Case {
    double in;
    std::int16_t out;
  };
  const Case cases[] = {{40000.0, 32767},  {-40000.0, -32768}, {-1.9, -1},     {1.9, 1},
                        {32767.9, 32767},  {-32768.9, -32768}, {-0.4, 0},      {1e300, 32767},
                        {-32767.5, -32767}, {12345.0, 12345}};
  Rig rig(8000, 8192);
  std::vector<double> block(8192, 0.0);
  for (std::size_t i = 0; i < std::size(cases); ++i) block[i] = cases[i].in;
  ASSERT_EQ(rig.sound.Write(block.data(), 8192), 8192);
  const auto played = rig.FirstSamples(0);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(played[i], cases[i].out) << cases[i].in;
    EXPECT_EQ(ToPcm16(cases[i].in), cases[i].out) << cases[i].in;
  }
  rig.CloseWhilePlaying();
}

TEST(AudioErrors, EveryCodeHasItsText) {
  EXPECT_STREQ(AudioErrorText(0), "");
  EXPECT_STREQ(AudioErrorText(2), "Device ID out of range");
  EXPECT_STREQ(AudioErrorText(7), "mmsystem memory allocation error");
  EXPECT_STREQ(AudioErrorText(12), "Handle being used");
  EXPECT_STREQ(AudioErrorText(100), "Memory Allocation error");
  EXPECT_STREQ(AudioErrorText(114), "Tried to write and soundcard is not open");
  EXPECT_STREQ(AudioErrorText(116), "Timed out waiting for output buffers");
  const char* unknown = "??? Unknown Sound Card Error Code\n Maybe input being used\n a different sample rate";
  for (int code : {1, 13, 32, -1}) EXPECT_STREQ(AudioErrorText(code), unknown) << code;
}

}  // namespace
}  // namespace tarnvik
