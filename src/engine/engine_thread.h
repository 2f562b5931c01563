#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <semaphore>
#include <thread>

#include "audio/sound_output.h"
#include "audio/sound_sink.h"
#include "engine/block_loop.h"
#include "engine/card_retry.h"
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
  // Engine thread: the device the run's Card names now (FindCardAgain), to open a card
  // again that failed while running; none: the run's device number.
  std::function<int()> findCard;
  // The unit of the waits between tries to open it again (see card_retry.h).
  std::chrono::milliseconds cardRetryUnit = kCardRetryUnit;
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

  // Asks the thread to end after its current block (or its wait for a card that went
  // away); returns at once.
  void RequestStop() noexcept {
    stopRequested_.store(1);
    if (!stopWoken_.exchange(true)) stopWake_.release();
  }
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
  // Any thread: grows with every block written, and every second at most while the
  // engine waits for its card; stands still while the engine hangs (the watchdog's sign).
  std::uint64_t Progress() const noexcept { return progress_.load(std::memory_order_relaxed); }
  // The card failed while running and the engine waits for it to open again.
  bool WaitingForCard() const noexcept { return waitingForCard_.load(); }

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
  // Engine thread, not real-time: the card failed while running. Unkeys, then tries to
  // open it again with a back-off, nothing rendered meanwhile, until it plays again
  // (true) or Stop is asked for (false).
  bool WaitForCard();
  // Engine thread: sleeps for span unless Stop is asked for (false), showing progress
  // every second.
  bool Pause(std::chrono::milliseconds span) noexcept;

  EngineWiring wiring_;
  EngineConfig config_;

  std::thread thread_;
  std::atomic<int> stopRequested_{0};
  std::atomic<bool> ended_{false};
  std::atomic<bool> releasing_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> waitingForCard_{false};
  std::atomic<std::uint64_t> progress_{0};
  std::atomic<bool> stopWoken_{false};
  std::binary_semaphore stopWake_{0};
  std::atomic<double> drive_{0.0};
  std::atomic<double> frequencies_[kChannelCount] = {};

  std::unique_ptr<SoundOutput> sound_;
  BlockLoop loop_;
  std::atomic<SignalChannel*> channels_[kChannelCount] = {};
  bool keyed_ = false;
  bool clipReported_ = false;
};

}  // namespace tarnvik
