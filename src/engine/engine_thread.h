#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

#include "audio/sound_output.h"
#include "audio/sound_sink.h"
#include "engine/block_loop.h"
#include "engine/channel_source.h"
#include "engine/engine_config.h"
#include "engine/engine_outbox.h"
#include "engine/monitor_tap.h"
#include "signal/signal_channel.h"

namespace tarnvik {

inline constexpr const char* kOutputMemoryErrorText = "Output Memory Error";

// What a station gives its engine beside the configuration.
struct EngineWiring {
  // Engine thread: the sound sink for one run.
  std::function<std::unique_ptr<SoundSink>()> output;
  // Where the engine posts; drained by the window thread. Its last post of a run is
  // EngineEnded.
  EngineOutbox* outbox = nullptr;
  // Tests: true makes the buffer of that channel fail to allocate.
  std::function<bool(int channel)> denyBuffer;
  // Engine thread, render front end: entries for a channel before its first block.
  std::function<void(int channel, SignalChannel& generator, const ChannelPlan& plan)> beforeFirstBlock;
  // Where the engine leaves a copy of every block for the transmit monitor; may be null.
  MonitorTap* monitor = nullptr;
  // Engine thread: keys the transmitter once the card is open, before the first block,
  // and unkeys it once the card has played out (Stop, or the run ending on an error).
  std::function<void(bool on)> keyTransmitter;
};

// The engine: from Run to Stop, its thread turns the sixteen channel queues into
// audio, block by block, paced by the sound card. The window thread never waits for
// it: Stop is a request, and the thread posts EngineEnded when it has played out and
// released everything.
class EngineThread : public ChannelSource {
 public:
  explicit EngineThread(EngineWiring wiring);
  EngineThread(const EngineThread&) = delete;
  EngineThread& operator=(const EngineThread&) = delete;
  // Stops and waits for the thread: only for a station that goes while still running.
  virtual ~EngineThread();

  // Window thread.
  void Start(const EngineConfig& config);
  // Window thread: the drive from the next block on (the operator sets it while watching
  // the transmitter's ALC).
  void SetDrive(double db) noexcept { drive_.store(db, std::memory_order_relaxed); }

  // Asks the thread to end after its current block; returns at once.
  void RequestStop() noexcept { stopRequested_.store(1); }
  // Once EngineEnded has been posted (the thread only returns after that): at once.
  void Join();
  // The thread ended by itself after a failure.
  bool Ended() const noexcept { return ended_.load(); }
  bool Finished() const noexcept { return finished_.load(); }
  bool Running() const noexcept { return thread_.joinable() && !finished_.load(); }
  bool StopRequested() const noexcept { return stopRequested_.load() != 0; }
  // The thread has started to release everything: it writes no more blocks, and the
  // output plays out what it has.
  bool Releasing() const noexcept { return releasing_.load(); }

  // A channel's generator once the engine has set it up and until it releases
  // everything; null before and after. The generator itself lives as long as this object.
  SignalChannel* Channel(int j) const noexcept override { return channels_[j].load(std::memory_order_acquire); }
  void SetChannelFrequency(int j, double hz) noexcept override {
    if (j >= 0 && j < kChannelCount) frequencies_[j].store(hz, std::memory_order_relaxed);
  }

  // Engine thread.
  void Process();
  void ReleaseAll() noexcept;
  void EndFromThread() noexcept;
  void ReportAudioError(AudioFailure failure) noexcept;

  // The frequency plan of the run (for tests after the engine ended).
  std::uint32_t BaseFrequency() const noexcept { return config_.baseFrequency; }
  std::int32_t ChannelSpacing() const noexcept { return config_.channelSpacing; }

 private:
  void Key(bool on) noexcept;

  EngineWiring wiring_;
  EngineConfig config_;

  std::thread thread_;
  std::atomic<int> stopRequested_{0};
  std::atomic<bool> ended_{false};
  std::atomic<bool> releasing_{false};
  std::atomic<bool> finished_{false};
  std::atomic<double> drive_{0.0};
  std::atomic<double> frequencies_[kChannelCount] = {};

  std::unique_ptr<SoundOutput> sound_;
  BlockLoop loop_;
  std::atomic<SignalChannel*> channels_[kChannelCount] = {};
  bool keyed_ = false;
  bool clipReported_ = false;
};

}  // namespace tarnvik
