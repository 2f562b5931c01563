#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound.h"
#include "audio/wave_out.h"
#include "engine/engine_outbox.h"
#include "engine/engine_settings.h"
#include "engine/monitor_tap.h"
#include "signal/noise.h"
#include "signal/psk_gen.h"
#include "signal/table_oscillator.h"

namespace tarnvik {

inline constexpr int kBlockSamples = 8192;
inline constexpr std::size_t kChannelBufferSamples = 65536;
inline constexpr const char* kOutputMemoryErrorText = "Output Memory Error";

// What a station gives its engine beside the settings.
struct EngineWiring {
  // Engine thread: the output device for one run.
  std::function<std::unique_ptr<WaveOut>()> output;
  // Where the engine posts; drained by the window thread.
  EngineOutbox* outbox = nullptr;
  // Window thread: dispatches pending events; producers wait in it while a queue is
  // full, and Stop while the engine thread finishes.
  CPSKGen::PumpFunction pump;
  // Tests: true makes the buffer of that channel fail to allocate.
  std::function<bool(int channel)> denyBuffer;
  // Engine thread, render front end: entries for a channel before its first block.
  std::function<void(int channel, CPSKGen& generator)> beforeFirstBlock;
  // Where the engine leaves a copy of every block for the transmit monitor; may be null.
  MonitorTap* monitor = nullptr;
  // Engine thread: keys the transmitter once the card is open, before the first block,
  // and unkeys it once the card has played out (Stop, or the run ending on an error).
  std::function<void(bool on)> keyTransmitter;
};

// The engine: from Run to Stop, its thread turns the sixteen channel queues into
// audio, block by block, paced by the sound card.
class CProcThread {
 public:
  explicit CProcThread(EngineWiring wiring);
  CProcThread(const CProcThread&) = delete;
  CProcThread& operator=(const CProcThread&) = delete;
  virtual ~CProcThread();

  // Window thread.
  void Start(const EngineSettings& window);
  void Stop();
  // The thread ended by itself after a failure; Stop will return at once.
  bool Ended() const noexcept { return ended_.load(); }
  bool Running() const noexcept { return thread_.joinable() && !finished_.load(); }
  bool StopRequested() const noexcept { return stopRequested_.load() != 0; }
  // The thread has started to release everything: it writes no more blocks, and the
  // output plays out what it has.
  bool Releasing() const noexcept { return releasing_.load(); }

  // Engine thread.
  void Process();
  void ReleaseAll() noexcept;
  void EndFromThread() noexcept;
  void ReportAudioError(int code) noexcept;

  // Producers reach a channel here and must test for null: the slots are empty until
  // the engine has set the channel up, and again after it has released everything.
  std::atomic<CPSKGen*> generators[kChannelCount] = {};

  // The frequency plan the engine read at start (engine thread; for tests after Stop).
  std::uint32_t BaseFrequency() const noexcept { return baseFrequency_; }
  std::int32_t ChannelSpacing() const noexcept { return channelSpacing_; }

 private:
  void Mix(double* mix) noexcept;
  void Key(bool on) noexcept;

  EngineWiring wiring_;
  const OperatorSettings* settings_ = nullptr;
  std::string freqText_, shiftText_, cardText_;

  std::thread thread_;
  std::atomic<int> stopRequested_{0};
  std::atomic<bool> ended_{false};
  std::atomic<bool> releasing_{false};
  std::atomic<bool> finished_{false};
  std::mutex finishedMutex_;
  std::condition_variable finishedCondition_;

  double* channelBuffers_[kChannelCount] = {};
  std::unique_ptr<CSound> sound_;
  std::unique_ptr<CGenerators> noise_;
  SubStepSchedule schedule_;
  std::uint32_t baseFrequency_ = 0;
  std::int32_t channelSpacing_ = 0;
  std::int32_t offsets_[kChannelCount] = {};
  bool keyed_ = false;
  bool clipReported_ = false;
  // The generators stay alive until the window thread is done with the engine:
  // a producer may hold a slot's pointer while the engine thread releases it.
  std::unique_ptr<CPSKGen> owned_[kChannelCount];
};

// The running engine, or null while the station is stopped.
extern std::atomic<CProcThread*> g_engine;
// Covers the mix and noise stage of a block and the gain and side-tone setters.
extern std::mutex g_mixLock;

}  // namespace tarnvik
