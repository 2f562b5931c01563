#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "channel_events.h"
#include "channel_queue.h"
#include "codes.h"
#include "modes.h"
#include "rsid.h"
#include "shaping.h"
#include "symbol_sources.h"
#include "table_oscillator.h"

namespace tarnvik {

// One channel: its queue and the generator that turns the queue into samples on the
// channel's tone. The one producer (window thread, through the channel layer) calls
// Push, Clear, SetMode and RequestLowWaterNotice; the engine thread calls Init, Update
// and Generate. Neither side ever waits for the other.
class SignalChannel {
 public:
  // Fewer entries than this left in the ring: a producer that asked hears of it.
  static constexpr std::size_t kLowWater = ChannelQueue::kCapacity / 2;
  // The amplitude of each of a carrier's two components at full level, before the
  // station's signal gain: the carrier's peak is sqrt(2) times it.
  static constexpr double kCarrierAmplitude = 1.0 / 3.0;

  explicit SignalChannel(ChannelEvents* events = nullptr);
  SignalChannel(const SignalChannel&) = delete;
  SignalChannel& operator=(const SignalChannel&) = delete;
  virtual ~SignalChannel();

  void SetChannel(int index, int frequencyOffset) noexcept;
  int Channel() const noexcept { return channel_; }
  int FrequencyOffset() const noexcept { return frequencyOffset_; }

  // The mode CODE_ON and CODE_FILE switch the channel to (its plan's mode). Set before
  // Init, and by the window thread when the plan changes during a run.
  void SetHomeMode(int mode) noexcept { homeMode_.store(mode, std::memory_order_relaxed); }
  int HomeMode() const noexcept { return homeMode_.load(std::memory_order_relaxed); }

  // Engine thread: lets the generators of one engine work out their common sub-step
  // clock once per run instead of sixteen times. Null: a schedule of its own.
  void ShareClock(SubStepSchedule* schedule) noexcept { oscillators_.ShareSchedule(schedule); }

  // Engine thread, before Init: the station's one book of RSID turns, shared by its
  // channels so that their bursts never overlap. Null: a book of its own.
  void ShareRsidTurns(RsidTurns* turns) noexcept { turns_ = turns ? turns : &ownTurns_; }

  // The per-sample sin/cos formula instead of the table oscillators: the reference
  // the fast path is held against.
  void SetDirectSynthesis(bool direct) noexcept { direct_ = direct; }

  // False: a channel that is off is synthesised like any other (zeros from the
  // oscillators), the reference that skipping it is held against.
  void SetSkippingWhenOff(bool skip) noexcept { skipWhenOff_ = skip; }

  // Engine thread, before Init: a constant carrier phase, so that the carriers of a
  // mix do not all peak together. A receiver cannot tell it from 0.
  void SetPhaseOffset(double radians) noexcept { phaseOffset_ = radians; }
  double PhaseOffset() const noexcept { return phaseOffset_; }

  // Engine thread. False when the queue cannot be allocated.
  bool Init(int sampleRate, double frequency, int mode);
  // real-time: once per block; a changed epoch empties the queue.
  void Update(int sampleRate, double frequency, int driftRate, int driftRange, int epoch) noexcept;
  // real-time: overwrites `count` samples of out. False when they are all zero: the
  // channel was off throughout, and nothing was synthesised.
  bool Generate(double* out, int count, double sideToneAmplitude) noexcept;
  // real-time: Generate for a caller that skips a silent channel: when it returns false
  // nothing was written, and out holds what it held before.
  bool GenerateUnlessOff(double* out, int count, double sideToneAmplitude) noexcept;

  // Window thread. False, with nothing queued, when the ring is full or not allocated.
  bool Push(int entry) noexcept;
  // Free slots of the ring.
  std::size_t Room() const noexcept;
  void Clear() noexcept;
  // One QueueLow event once the ring holds fewer than kLowWater entries.
  void RequestLowWaterNotice() noexcept { lowWaterWanted_.store(true, std::memory_order_release); }
  void SetMode(int mode) noexcept { mode_.store(mode, std::memory_order_relaxed); }
  // The channel's status (a STATUS_ value) and lock (LOCK_BUSY, LOCK_FREE, 0 before the
  // first), shared by both threads; each transition has one writer.
  int Status() const noexcept { return status_.load(); }
  void SetStatus(int status) noexcept { status_.store(status); }
  int Lock() const noexcept { return lock_.load(); }
  void SetLock(int lock) noexcept { lock_.store(lock); }
  // Busy becomes free; any other value stays.
  void FreeIfBusy() noexcept {
    int busy = LOCK_BUSY;
    lock_.compare_exchange_strong(busy, LOCK_FREE);
  }
  int Mode() const noexcept { return mode_.load(std::memory_order_relaxed); }
  bool QueueExists() const noexcept { return queue_.Allocated(); }
  std::size_t Queued() const noexcept { return queue_.Size(); }
  // The queue's entry numbers (see ChannelQueue::Pushed and Taken).
  std::uint64_t Pushed() const noexcept { return queue_.Pushed(); }
  std::uint64_t Taken() const noexcept { return queue_.Taken(); }

  // Engine thread: the next entry with its effect applied; false when empty.
  bool Pop(int& entry) noexcept;

 private:
  // What a channel's RSID request is doing: waiting for its turn (the carrier as it
  // was), the carrier falling for the silence before it, the burst itself.
  enum class RsidStage : std::uint8_t { kNone, kWaiting, kFalling, kBurst };

  // `now`: samples since Init at the boundary.
  void OnSymbolBoundary(double sideToneAmplitude, std::int64_t now) noexcept;
  int NextSymbol(const ModeRow* mode) noexcept;
  // The next entry is a character that would follow the carrier's coming up too soon
  // for a receiver to have found it: it waits, and the slot sends a reversal.
  bool CharacterMustWait(const ModeRow& mode) noexcept;
  void CountReversal(int symbol, std::uint8_t before) noexcept;
  // The symbol of an empty queue: the carrier state the channel is in goes on.
  int HoldSymbol(const ModeRow* mode) noexcept;
  void BookRsid(std::int64_t now) noexcept;
  void StartBurst(std::int64_t now) noexcept;
  bool RsidAbandoned() const noexcept;
  void DropRsid() noexcept;
  int GenerateBurst(double* out, int count, double sideToneAmplitude, std::int64_t start) noexcept;
  void Tune() noexcept;
  bool DriftActive() const noexcept { return driftRange_ != 0.0 && driftRate_ != 0.0; }
  void DriftStep() noexcept;
  // The present slot's samples are all zero: no carrier, no side tones, no burst.
  bool Off() const noexcept {
    return sineShape_ == ZERO && cosineShape_ == ZERO && sideTone_ == 0.0 && rsidStage_ != RsidStage::kBurst;
  }
  // Both return the samples written: all of `count`, or fewer when a burst starts or
  // the carrier has gone.
  int GenerateDirect(double* out, int count, double sideToneAmplitude, std::int64_t start) noexcept;
  int GenerateFromTables(double* out, int count, double sideToneAmplitude, std::int64_t start) noexcept;
  // While Off: the clocks and phases move on as the two above move them, boundaries
  // are taken as they come, and nothing is written. They return the samples passed:
  // all of `count`, or fewer when a slot with signal begins.
  int SkipDirect(int count, double sideToneAmplitude, std::int64_t start) noexcept;
  int SkipTables(int count, double sideToneAmplitude, std::int64_t start) noexcept;

  ChannelEvents* events_;

  int channel_ = 0;
  std::atomic<int> homeMode_{MODE_BPSK};
  int frequencyOffset_ = 0;
  bool direct_ = false;
  bool skipWhenOff_ = true;

  ChannelQueue queue_;
  std::atomic<bool> lowWaterWanted_{false};
  std::atomic<int> mode_{MODE_SILENT};
  std::atomic<int> status_{STATUS_OFF};
  std::atomic<int> lock_{0};
  int epoch_ = 0;

  const double twoPi_;
  double phaseOffset_ = 0.0;
  double phase_ = 0.0, phaseUp_ = 0.0, phaseDown_ = 0.0;
  double omega_ = 0.0, omegaUp_ = 0.0, omegaDown_ = 0.0;
  int sampleRate_ = 8000;
  double frequency_ = 0.0;
  double inverseRate_ = 1.0 / 8000.0;
  double subStepTime_ = 0.0;
  int k_ = 0;
  // The timing of the present slot, from the mode its symbol was chosen in. A silent
  // slot keeps that of the slot before it; a channel starts on the first mode's.
  int slotSubSteps_ = Modes().front().slotSubSteps;
  double sideToneOffset_ = Modes().front().sideToneOffset;
  double amplitude_ = kCarrierAmplitude;
  double sideTone_ = 0.0;
  std::uint8_t state_ = kStateOff;
  int reversals_ = 0;  // since the carrier last came up, counted as far as any preamble goes
  Profile sineShape_ = ZERO, cosineShape_ = ZERO;  // the profiles of the current slot
  SymbolRegisters registers_;

  double driftRange_ = 0.0;
  double driftRate_ = 0.0;
  double drift_ = 0.0;
  bool driftRising_ = true;
  double driftStepConstant_ = 0.0;

  TableOscillators oscillators_;

  std::int64_t clock_ = 0;  // samples since Init
  RsidTurns ownTurns_;
  RsidTurns* turns_ = &ownTurns_;
  RsidStage rsidStage_ = RsidStage::kNone;
  bool rsidRequested_ = false;  // the queue's RSID code was taken this boundary
  bool rsidOnAir_ = false;      // the carrier was up when it was
  std::int64_t rsidEarliest_ = 0, rsidStart_ = 0;
  RsidWord rsidWord_{};
  RsidBurst burst_;
};

}  // namespace tarnvik
