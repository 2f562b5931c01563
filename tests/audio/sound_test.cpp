#include "audio/sound_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

#include "fake_sink.h"

namespace tarnvik {
namespace {

using testkit::FakeSink;
using testkit::WaitFor;

// How long something that must happen may take before the test gives up on it.
constexpr auto kPatience = std::chrono::seconds(20);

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
    EXPECT_EQ(sound.Open(rate, bufferLength, -1), AudioFailure::kNone);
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
  // The first sample of every buffer, as queued or as the device finished it.
  static std::vector<int> Firsts(const std::vector<std::vector<std::int16_t>>& buffers) {
    std::vector<int> firsts;
    for (const auto& b : buffers) firsts.push_back(b.empty() ? -1 : b[0]);
    return firsts;
  }

  FakeSink::Shared dev;
  FakeSink* device = new FakeSink(dev);
  LogRecorder log;
  SoundOutput sound{std::unique_ptr<SoundSink>(device), &log};
};

TEST(SoundPacing, FirstTwoWritesReturnAtOnceThePlaybackStartsAtTheSecondTheThirdWaits) {
  Rig rig(8000, 8192);
  {
    std::lock_guard lock(rig.dev.mutex);
    EXPECT_EQ(rig.dev.calls, (std::vector<std::string>{"open"}));
  }
  EXPECT_EQ(rig.Write(0), 8192);
  EXPECT_FALSE(rig.device->Complete()) << "one block queued must not play yet";
  std::atomic<int> returned{1};
  std::thread engine([&] {
    for (int k = 1; k < 4; ++k) {
      EXPECT_EQ(rig.Write(k), 8192);
      ++returned;
    }
  });
  ASSERT_TRUE(WaitFor(rig.dev, [](auto& s) { return s.queued == 3; }));
  // All three are queued and nothing has played: the third write cannot have returned.
  EXPECT_EQ(returned.load(), 2);
  {
    std::lock_guard lock(rig.dev.mutex);
    EXPECT_EQ(std::vector<std::string>(rig.dev.calls.begin() + 1, rig.dev.calls.end()),
              (std::vector<std::string>{"write", "write", "write"}));
    EXPECT_TRUE(rig.dev.playing) << "playing starts with the second block";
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
  EXPECT_EQ(rig.sound.failure, AudioFailure::kNone);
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
  EXPECT_EQ(rig.sound.failure, AudioFailure::kNone);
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
    ASSERT_EQ(rig.sound.failure, AudioFailure::kNone);
  }
  EXPECT_FALSE(rig.log.lines.empty());
  rig.sound.Close();
  EXPECT_EQ(rig.sound.failure, AudioFailure::kNone);
}

// The card plays the oldest block while the writer is still inside the sink's Write of
// the third: after it, the writer has a free slot and must not wait for another (a lost
// release shows as the 2 s time-out). The card's thread must also get through while
// the writer is held there.
TEST(SoundReports, AReportWhileTheWriterQueuesTheThirdBufferFreesTheNext) {
  enum class From { kWritersThread, kDevicesThread };
  for (const From from : {From::kWritersThread, From::kDevicesThread}) {
    SCOPED_TRACE(from == From::kWritersThread ? "writer's thread" : "device's thread");
    Rig rig(8000, 8192);
    int writes = 0;
    bool reported = false;
    bool returnedWhileHeld = false;
    std::thread device;
    rig.dev.onWrite = [&] {
      if (++writes != 3) return;
      if (from == From::kWritersThread) {
        reported = rig.device->Complete();
        returnedWhileHeld = true;
        return;
      }
      std::promise<bool> done;
      std::future<bool> result = done.get_future();
      device = std::thread([&, done = std::move(done)]() mutable { done.set_value(rig.device->Complete()); });
      returnedWhileHeld = result.wait_for(kPatience) == std::future_status::ready;
      reported = returnedWhileHeld && result.get();
    };
    for (double v : {1, 2, 3}) EXPECT_EQ(rig.Write(v), 8192) << "write " << v;
    if (device.joinable()) device.join();
    EXPECT_TRUE(returnedWhileHeld);
    EXPECT_TRUE(reported);
    EXPECT_EQ(rig.sound.failure, AudioFailure::kNone);
    EXPECT_TRUE(rig.log.lines.empty());
    rig.dev.onWrite = nullptr;
    EXPECT_EQ(rig.CloseWhilePlaying(), 2);
    std::lock_guard lock(rig.dev.mutex);
    EXPECT_EQ(Rig::Firsts(rig.dev.finished), (std::vector<int>{1, 2, 3}));
  }
}

// A block played while nobody waits frees exactly one slot: the next write takes it
// without waiting, and once all three are queued again the write after waits for a
// block that never plays and times out, instead of returning over a slot still queued.
TEST(SoundPacing, ABlockPlayedWhileNobodyWaitsFreesExactlyOneSlot) {
  Rig rig(8000, 8192);
  EXPECT_EQ(rig.Write(1), 8192);
  EXPECT_EQ(rig.Write(2), 8192);
  ASSERT_TRUE(rig.device->Complete());
  // The first slot is free again, the second still queued: no underflow, no drop.
  EXPECT_EQ(rig.Write(3), 8192);
  EXPECT_EQ(rig.DeviceWrites(), 3);
  EXPECT_TRUE(rig.log.lines.empty());
  EXPECT_EQ(rig.Write(4), -1);
  EXPECT_EQ(rig.sound.failure, AudioFailure::kTimedOut);
  EXPECT_EQ(rig.DeviceWrites(), 4);
  EXPECT_FALSE(rig.sound.IsOpen());
}

// A card playing on a thread of its own, reading each block only when it finishes it:
// a writer that refilled a slot still queued, or missed a release and timed out, shows
// here. Playing at two queued blocks, the releases come while the writer converts; at
// three, every release races the writer's wait.
TEST(SoundReports, ADevicePlayingOnItsOwnThreadGetsEveryBlockIntactAndInOrder) {
  constexpr int kBlocks = 200;
  for (const std::size_t playsAt : {std::size_t{2}, std::size_t{3}}) {
    SCOPED_TRACE(playsAt);
    Rig rig(8000, 8192);
    bool draining = false, stop = false;
    std::thread player([&] {
      for (;;) {
        {
          std::unique_lock lock(rig.dev.mutex);
          rig.dev.changed.wait(lock, [&] {
            const std::size_t wanted = draining ? 1 : playsAt;
            return stop || (rig.dev.playing && rig.dev.queued >= wanted);
          });
          if (stop) return;
        }
        rig.device->Complete();
      }
    });
    const auto setFlag = [&](bool& flag) {
      std::lock_guard lock(rig.dev.mutex);
      flag = true;
      rig.dev.changed.notify_all();
    };
    for (int k = 1; k <= kBlocks; ++k) ASSERT_EQ(rig.Write(k), 8192) << "write " << k;
    setFlag(draining);
    rig.sound.Close();
    setFlag(stop);
    player.join();
    EXPECT_EQ(rig.sound.failure, AudioFailure::kNone);
    EXPECT_TRUE(rig.log.lines.empty());
    std::lock_guard lock(rig.dev.mutex);
    ASSERT_EQ(rig.dev.finished.size(), static_cast<std::size_t>(kBlocks));
    for (int k = 1; k <= kBlocks; ++k) {
      const auto& buffer = rig.dev.finished[static_cast<std::size_t>(k - 1)];
      ASSERT_EQ(std::count(buffer.begin(), buffer.end(), k), 8192) << "buffer " << k;
    }
  }
}

TEST(SoundFailures, AStalledCardTimesOutAndCloses) {
  Rig rig(8000, 8192);
  EXPECT_EQ(rig.Write(1), 8192);
  EXPECT_EQ(rig.Write(2), 8192);
  EXPECT_EQ(rig.Write(3), -1);
  EXPECT_EQ(rig.sound.failure, AudioFailure::kTimedOut);
  EXPECT_FALSE(rig.sound.IsOpen());
  {
    std::lock_guard lock(rig.dev.mutex);
    EXPECT_TRUE(rig.dev.closed);
  }
  EXPECT_EQ(rig.Write(4), -1);
  EXPECT_EQ(rig.sound.failure, AudioFailure::kNotOpen);
}

TEST(SoundFailures, WriteBeforeOpenIsNotOpenAndCloseIsHarmless) {
  FakeSink::Shared dev;
  SoundOutput sound(std::make_unique<FakeSink>(dev), nullptr);
  const std::vector<double> block(8192, 0.0);
  EXPECT_EQ(sound.Write(block.data(), 8192), -1);
  EXPECT_EQ(sound.failure, AudioFailure::kNotOpen);
  sound.Close();
  sound.Close();
  EXPECT_TRUE(dev.calls.empty());
}

TEST(SoundFailures, OpenFailuresReturnTheSinksFailureAndReleaseEverything) {
  for (const AudioFailure failure : {AudioFailure::kNoSuchDevice, AudioFailure::kOutOfMemory}) {
    SCOPED_TRACE(AudioFailureText(failure));
    FakeSink::Shared dev;
    dev.openResult = failure;
    SoundOutput sound(std::make_unique<FakeSink>(dev), nullptr);
    EXPECT_EQ(sound.Open(8000, 8192, 99), failure);
    EXPECT_FALSE(sound.IsOpen());
    EXPECT_EQ(dev.calls, std::vector<std::string>{"open"});
    const std::vector<double> block(8192, 0.0);
    EXPECT_EQ(sound.Write(block.data(), 8192), -1);
    EXPECT_EQ(sound.failure, AudioFailure::kNotOpen);
  }
  SoundOutput none(nullptr, nullptr);
  EXPECT_EQ(none.Open(8000, 8192, -1), AudioFailure::kNoDriver);
}

TEST(SoundFailures, AQueueFailureEndsTheOutputWithItsFailure) {
  Rig rig(8000, 8192);
  rig.dev.writeResult = AudioFailure::kInvalidHandle;
  EXPECT_EQ(rig.Write(1), -1);
  EXPECT_EQ(rig.sound.failure, AudioFailure::kInvalidHandle);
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

TEST(AudioFailures, EveryFailureHasItsText) {
  const char* unknown = "??? Unknown Sound Card Error Code\n Maybe input being used\n a different sample rate";
  const std::pair<AudioFailure, const char*> cases[] = {
      {AudioFailure::kNone, ""},
      {AudioFailure::kNoSuchDevice, "Device ID out of range"},
      {AudioFailure::kCannotEnable, "Driver failed enable"},
      {AudioFailure::kDeviceInUse, "Device already allocated"},
      {AudioFailure::kInvalidHandle, "Device handle is invalid"},
      {AudioFailure::kNoDriver, "No device driver present"},
      {AudioFailure::kSystemMemory, "mmsystem memory allocation error"},
      {AudioFailure::kNotSupported, "Function isn't supported"},
      {AudioFailure::kBadErrorNumber, "Error value out of range"},
      {AudioFailure::kInvalidFlag, "Invalid flag passed"},
      {AudioFailure::kInvalidParameter, "Invalid parameter passed"},
      {AudioFailure::kHandleBusy, "Handle being used"},
      {AudioFailure::kOutOfMemory, "Memory Allocation error"},
      {AudioFailure::kNotOpen, "Tried to write and soundcard is not open"},
      {AudioFailure::kTimedOut, "Timed out waiting for output buffers"},
      {AudioFailure::kNoOutputDevice,
       "No sound output device found - start PulseAudio or PipeWire, or let this user open an ALSA card (the audio "
       "group); headless, --wav FILE plays into a file instead"},
      {AudioFailure::kUnknown, unknown},
  };
  for (const auto& [failure, text] : cases) EXPECT_STREQ(AudioFailureText(failure), text) << text;
  EXPECT_STREQ(AudioFailureText(static_cast<AudioFailure>(-1)), unknown);
}

}  // namespace
}  // namespace tarnvik
