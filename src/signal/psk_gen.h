#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "channel_events.h"
#include "channel_queue.h"
#include "codes.h"
#include "operator_settings.h"
#include "shaping.h"
#include "symbol_sources.h"
#include "table_oscillator.h"

namespace tarnvik {

// One channel: its queue and the generator that turns the queue into samples on the
// channel's tone. Producers (window thread) call Push, Clear, SetMode and
// SendStationId; the engine thread calls Init, Update and Generate.
class CPSKGen {
 public:
  // Run by a producer while it waits for queue space; the console passes PumpMessages.
  using PumpFunction = std::function<void()>;

  explicit CPSKGen(const OperatorSettings& settings, ChannelEvents* events = nullptr,
                   PumpFunction pump = {});
  CPSKGen(const CPSKGen&) = delete;
  CPSKGen& operator=(const CPSKGen&) = delete;
  virtual ~CPSKGen();

  void SetChannel(int index, int frequencyOffset) noexcept;
  int Channel() const noexcept { return channel_; }
  int FrequencyOffset() const noexcept { return frequencyOffset_; }

  // Engine thread: lets the generators of one engine work out their common sub-step
  // clock once per run instead of sixteen times. Null: a schedule of its own.
  void ShareClock(SubStepSchedule* schedule) noexcept { oscillators_.ShareSchedule(schedule); }

  // The per-sample sin/cos formula instead of the table oscillators: the reference
  // the fast path is held against.
  void SetDirectSynthesis(bool direct) noexcept { direct_ = direct; }

  // Engine thread, before Init: a constant carrier phase, so that the carriers of a
  // mix do not all peak together. A receiver cannot tell it from 0.
  void SetPhaseOffset(double radians) noexcept { phaseOffset_ = radians; }
  double PhaseOffset() const noexcept { return phaseOffset_; }

  // Engine thread. False when the queue cannot be allocated.
  bool Init(int sampleRate, double frequency, int mode);
  // real-time: once per block; a changed epoch empties the queue.
  void Update(int sampleRate, double frequency, int driftRate, int driftRange, int epoch) noexcept;
  // real-time: overwrites `count` samples of out.
  int Generate(double* out, int count, double sideToneAmplitude) noexcept;

  // Window thread. Waits (pumping) while the ring is full; returns 1 in every case,
  // dropping the entry when the channel has gone away meanwhile.
  int Push(int entry);
  void Clear() noexcept;
  void SetMode(int mode) noexcept { mode_.store(mode, std::memory_order_relaxed); }
  int Mode() const noexcept { return mode_.load(std::memory_order_relaxed); }
  bool QueueExists() const noexcept { return queue_.Allocated(); }
  std::size_t Queued() const noexcept { return queue_.Size(); }

  // Engine thread: the next entry with its effect applied; false when empty.
  bool Pop(int& entry) noexcept;

  // Window thread: the call sign in Morse between two PSK31 passages.
  void SendStationId();

 private:
  void OnSymbolBoundary(double sideToneAmplitude) noexcept;
  int NextSymbol() noexcept;
  bool DriftActive() const noexcept { return driftRange_ != 0.0 && driftRate_ != 0.0; }
  void DriftStep() noexcept;
  int GenerateDirect(double* out, int count, double sideToneAmplitude) noexcept;
  int GenerateFromTables(double* out, int count, double sideToneAmplitude) noexcept;

  const OperatorSettings& settings_;
  ChannelEvents* events_;
  PumpFunction pump_;
  // Producers waiting inside pump_ hold a copy: it tells them whether the generator
  // still exists when the pump returns.
  std::shared_ptr<std::atomic<bool>> alive_;

  int channel_ = 0;
  int frequencyOffset_ = 0;
  bool direct_ = false;

  ChannelQueue queue_;
  std::atomic<int> mode_{MODE_SILENT};
  int epoch_ = 0;

  const double twoPi_;
  double phaseOffset_ = 0.0;
  double phase_ = 0.0, phaseUp_ = 0.0, phaseDown_ = 0.0;
  double omega_ = 0.0, omegaUp_ = 0.0, omegaDown_ = 0.0;
  double inverseRate_ = 1.0 / 8000.0;
  double subStepTime_ = 0.0;
  std::uint8_t k_ = 0;
  double amplitude_ = 1.0 / 3.0;
  double sideTone_ = 0.0;
  std::uint8_t state_ = kStateOff;
  Profile sineShape_ = ZERO, cosineShape_ = ZERO;  // the profiles of the current slot
  SymbolRegisters registers_;

  double driftRange_ = 0.0;
  double driftRate_ = 0.0;
  double drift_ = 0.0;
  bool driftRising_ = true;
  double driftStepConstant_ = 0.0;

  TableOscillators oscillators_;
};

}  // namespace tarnvik
