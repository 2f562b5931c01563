#include "signal_channel.h"

#include <algorithm>
#include <cmath>

#include "exact_arithmetic.h"

namespace tarnvik {
namespace {

// For a generator nobody listens to (tests, benchmarks).
class NoEvents final : public ChannelEvents {
 public:
  void TxOnChanged(int, bool) noexcept override {}
  void StatusChanged(int, int) noexcept override {}
  void CharacterSent(int, std::uint8_t, std::uint64_t) noexcept override {}
};
NoEvents noEvents;

// A wait for the station's RSID turn this long or longer is logged.
constexpr int kLongRsidWaitSeconds = 5;

}  // namespace

SignalChannel::SignalChannel(ChannelEvents* events) : events_(events ? events : &noEvents), twoPi_(8.0 * std::atan(1.0)) {}

SignalChannel::~SignalChannel() = default;

void SignalChannel::SetChannel(int index, int frequencyOffset) noexcept {
  if (index < 0 || index >= kChannelCount) return;  // it indexes the per-channel arrays
  channel_ = index;
  frequencyOffset_ = frequencyOffset;
}

bool SignalChannel::Init(int sampleRate, double frequency, int mode) {
  if (sampleRate <= 0) return false;
  Profiles();  // built here, at set-up, and not at the first boundary that needs them
  if (!oscillators_.Allocate(sampleRate)) return false;
  Update(sampleRate, frequency, 0, 0, 0);
  mode_.store(mode, std::memory_order_relaxed);
  amplitude_ = kCarrierAmplitude;
  inverseRate_ = 1.0 / sampleRate;
  driftStepConstant_ = twoPi_ / (static_cast<double>(sampleRate) * sampleRate);
  subStepTime_ = 0.0;
  phase_ = phaseUp_ = phaseDown_ = phaseOffset_;
  sineShape_ = cosineShape_ = ZERO;
  state_ = kStateOff;
  reversals_ = 0;
  registers_.shift = registers_.data = 0;
  driftRange_ = driftRate_ = 0.0;
  clock_ = 0;
  ownTurns_.Reset(sampleRate);
  DropRsid();
  return queue_.Allocate();
}

void SignalChannel::Update(int sampleRate, double frequency, int driftRate, int driftRange,
                     int epoch) noexcept {
  if (sampleRate <= 0) return;
  driftRange_ = driftRange;
  driftRate_ = driftRate;
  if (driftRange == 0 || driftRate == 0) drift_ = 0.0;
  if (epoch != epoch_) {
    queue_.Discard();
    DropRsid();  // it belonged to what was discarded
  }
  epoch_ = epoch;
  sampleRate_ = sampleRate;
  frequency_ = frequency;
  Tune();
}

void SignalChannel::Tune() noexcept {
  omega_ = twoPi_ * frequency_ / sampleRate_;
  omegaUp_ = twoPi_ * (frequency_ + sideToneOffset_) / sampleRate_;
  omegaDown_ = twoPi_ * (frequency_ - sideToneOffset_) / sampleRate_;
  oscillators_.Tune(omega_, omegaUp_, omegaDown_);
}

bool SignalChannel::Push(int entry) noexcept { return queue_.TryPush(entry); }

std::size_t SignalChannel::Room() const noexcept {
  if (!queue_.Allocated()) return 0;
  const std::size_t size = queue_.Size();
  return size >= ChannelQueue::kCapacity ? 0 : ChannelQueue::kCapacity - size;
}

void SignalChannel::Clear() noexcept { queue_.RequestClear(); }

bool SignalChannel::Pop(int& entry) noexcept {
  std::int32_t e = 0;
  const bool taken = queue_.TryPop(e);
  // Also on an empty ring: entries waiting behind a Clear must still be sent for.
  if (lowWaterWanted_.load(std::memory_order_acquire) && queue_.Size() < kLowWater &&
      lowWaterWanted_.exchange(false, std::memory_order_acq_rel)) {
    events_->QueueLow(channel_);
  }
  if (!taken) return false;
  entry = e;
  if (IsCharacter(e)) {
    events_->CharacterSent(channel_, static_cast<std::uint8_t>(e), queue_.Taken());
    return true;
  }
  switch (e) {
    case CODE_OFF:
      queue_.AppendCarrierOffBehindQueued();
      events_->TxOnChanged(channel_, false);
      events_->StatusChanged(channel_, STATUS_OFF);
      status_.store(STATUS_OFF);
      break;
    case CODE_ON:
      mode_.store(HomeMode(), std::memory_order_relaxed);
      events_->TxOnChanged(channel_, true);
      events_->StatusChanged(channel_, STATUS_ON);
      status_.store(STATUS_ON);
      break;
    case CODE_FILE:
      mode_.store(HomeMode(), std::memory_order_relaxed);
      events_->StatusChanged(channel_, STATUS_FILE);
      status_.store(STATUS_FILE);
      break;
    case CODE_ID:
      events_->StatusChanged(channel_, STATUS_ID);
      status_.store(STATUS_ID);
      break;
    case CODE_UNLOCK:
      lock_.store(LOCK_FREE);
      events_->Unlocked(channel_);
      break;
    default:
      // A mode's code selects it; any other code only uses its slot.
      if (FindMode(e)) mode_.store(e, std::memory_order_relaxed);
      break;
  }
  return true;
}

int SignalChannel::NextSymbol(const ModeRow* mode) noexcept {
  // The RSID code ends what the source takes this slot, as an empty queue does; the
  // boundary then books the burst.
  auto pop = [this, mode](int& entry) {
    if (CharacterMustWait(*mode)) {
      entry = CODE_IDLE;
      return true;
    }
    if (!Pop(entry)) return false;
    if (entry != CODE_RSID) return true;
    rsidRequested_ = true;
    return false;
  };
  if (mode == nullptr) {
    // Silent: codes take effect, characters are dropped, the carrier stays off. So
    // goes what is left of a character in flight: a channel switched on again starts
    // as a fresh one instead of sending its tail.
    registers_ = SymbolRegisters{};
    int entry = 0;
    if (Pop(entry) && entry == CODE_RSID) rsidRequested_ = true;
    return SYMBOL_CARRIER_OFF;
  }
  switch (mode->source) {
    case SymbolSource::kBpsk:
      return BpskSymbol(registers_, pop);
    case SymbolSource::kQpsk:
      return QpskSymbol(registers_, pop);
    case SymbolSource::kCw:
      return CwSymbol(registers_, pop);
  }
  return SYMBOL_CARRIER_OFF;
}

// Wherever the carrier comes up from (a file, TX ON, a remote user, the mode after the
// identification or an RSID), the reversals before the first character are the
// receiver's only chance to lock; what comes too soon prints as a stray character or
// is lost. The queued sequences stay as they are: only their first character waits.
bool SignalChannel::CharacterMustWait(const ModeRow& mode) noexcept {
  if (reversals_ >= mode.preambleSymbols) return false;
  std::int32_t next = 0;
  return queue_.TryPeek(next) && IsCharacter(next);
}

// The slot that raises the carrier is no reversal a receiver can measure, nor is a
// steady carrier; off starts the count again.
void SignalChannel::CountReversal(int symbol, std::uint8_t before) noexcept {
  constexpr int kEnough = 1 << 20;  // more than any preamble
  if (state_ == kStateOff) {
    reversals_ = 0;
  } else if (symbol == SYMBOL_REVERSE && before != kStateOff && reversals_ < kEnough) {
    ++reversals_;
  }
}

int SignalChannel::HoldSymbol(const ModeRow* mode) noexcept {
  if (mode == nullptr) return SYMBOL_CARRIER_OFF;
  auto none = [](int&) { return false; };
  switch (mode->source) {
    case SymbolSource::kBpsk:
      return BpskSymbol(registers_, none);
    case SymbolSource::kQpsk:
      return QpskSymbol(registers_, none);
    case SymbolSource::kCw:
      return CwSymbol(registers_, none);
  }
  return SYMBOL_CARRIER_OFF;
}

namespace {

// Samples a slot of any mode can take, at most.
std::int64_t SlotBound(int sampleRate) {
  return static_cast<std::int64_t>(kMaxSlotSubSteps) * ((sampleRate + kSubStepsPerSecond - 1) / kSubStepsPerSecond) + 2;
}

}  // namespace

void SignalChannel::BookRsid(std::int64_t now) noexcept {
  rsidRequested_ = false;
  // The plan's mode: the one the channel is about to send in, even from silence.
  const ModeRow* mode = FindMode(HomeMode());
  if (mode == nullptr) return;
  // A carrier on the air falls in one slot and stays down five symbol periods before
  // the tones; one off starts them when its turn comes.
  rsidOnAir_ = state_ != kStateOff;
  const std::int64_t slot = SlotBound(sampleRate_);
  rsidEarliest_ = now + slot;
  if (rsidOnAir_) rsidEarliest_ += slot + static_cast<std::int64_t>(kRsidSilentSymbols) * RsidSymbolSamples(sampleRate_);
  rsidStart_ = turns_->Book(rsidEarliest_);
  rsidWord_ = RsidCodeWord(mode->rsid);
  rsidStage_ = RsidStage::kWaiting;
}

void SignalChannel::StartBurst(std::int64_t now) noexcept {
  burst_.Start(rsidWord_, frequency_, sampleRate_, amplitude_, rsidStart_ - now);
  rsidStage_ = RsidStage::kBurst;
  sineShape_ = cosineShape_ = ZERO;
  state_ = kStateOff;
  reversals_ = 0;
  sideTone_ = 0.0;
}

// Switched off or cleared while it waited: the request goes with the rest. Its booked
// turn stays, a gap on the air.
bool SignalChannel::RsidAbandoned() const noexcept { return queue_.ClearWaiting(); }

void SignalChannel::DropRsid() noexcept {
  rsidStage_ = RsidStage::kNone;
  rsidRequested_ = false;
  burst_.Stop();
}

void SignalChannel::OnSymbolBoundary(double sideToneAmplitude, std::int64_t now) noexcept {
  phase_ = ReduceModulo(phase_, twoPi_);
  phaseUp_ = ReduceModulo(phaseUp_, twoPi_);
  phaseDown_ = ReduceModulo(phaseDown_, twoPi_);
  // Read once: a mode code popped for this symbol times the slot after it.
  const ModeRow* mode = FindMode(mode_.load(std::memory_order_relaxed));
  if (mode != nullptr) {
    slotSubSteps_ = mode->slotSubSteps;
    if (mode->sideToneOffset != sideToneOffset_) {
      sideToneOffset_ = mode->sideToneOffset;
      Tune();
    }
  }
  if (rsidStage_ != RsidStage::kNone && RsidAbandoned()) DropRsid();
  int symbol = SYMBOL_CARRIER_OFF;
  switch (rsidStage_) {
    case RsidStage::kNone:
    case RsidStage::kBurst:  // over: the mode goes on
      rsidStage_ = RsidStage::kNone;
      symbol = NextSymbol(mode);
      break;
    case RsidStage::kWaiting: {
      if (!rsidOnAir_) return StartBurst(now);
      const std::int64_t lead = 2 * SlotBound(sampleRate_) +
                                static_cast<std::int64_t>(kRsidSilentSymbols) * RsidSymbolSamples(sampleRate_);
      if (now + lead >= rsidStart_) {
        rsidStage_ = RsidStage::kFalling;  // symbol stays SYMBOL_CARRIER_OFF
      } else {
        symbol = HoldSymbol(mode);
      }
      break;
    }
    case RsidStage::kFalling:
      return StartBurst(now);
  }
  sideTone_ = symbol == SYMBOL_REVERSE ? sideToneAmplitude : 0.0;
  const Transition& t = TransitionFor(symbol, state_);
  sineShape_ = t.sine;
  cosineShape_ = t.cosine;
  const std::uint8_t before = state_;
  state_ = t.next;
  CountReversal(symbol, before);
  if (rsidRequested_) BookRsid(now);
}

void SignalChannel::DriftStep() noexcept {
  const double e = driftStepConstant_ * driftRate_;
  const double g = twoPi_ * driftRange_ * inverseRate_;
  if (driftRising_) {
    drift_ += e;
    if (drift_ >= g) driftRising_ = false;
  } else {
    drift_ -= e;
    if (drift_ <= -g) driftRising_ = true;
  }
}

bool SignalChannel::Generate(double* out, int count, double sideToneAmplitude) noexcept {
  const bool lit = GenerateUnlessOff(out, count, sideToneAmplitude);
  if (!lit) std::fill(out, out + count, 0.0);
  return lit;
}

bool SignalChannel::GenerateUnlessOff(double* out, int count, double sideToneAmplitude) noexcept {
  const bool direct = direct_ || DriftActive() || !oscillators_.Allocated();
  bool lit = false;
  int written = 0;  // once lit, out holds the block up to here
  int i = 0;
  while (i < count) {
    const std::int64_t start = clock_ + i;
    if (skipWhenOff_ && Off()) {
      i += direct ? SkipDirect(count - i, sideToneAmplitude, start) : SkipTables(count - i, sideToneAmplitude, start);
      continue;
    }
    std::fill(out + written, out + i, 0.0);
    lit = true;
    if (rsidStage_ == RsidStage::kBurst) {
      i += GenerateBurst(out + i, count - i, sideToneAmplitude, start);
    } else if (direct) {
      i += GenerateDirect(out + i, count - i, sideToneAmplitude, start);
    } else {
      i += GenerateFromTables(out + i, count - i, sideToneAmplitude, start);
    }
    written = i;
  }
  if (lit) std::fill(out + written, out + count, 0.0);
  clock_ += count;
  return lit;
}

// The slot clock runs on under the burst, so the channel comes back on the grid of
// the others, at the first slot boundary after it.
int SignalChannel::GenerateBurst(double* out, int count, double sideToneAmplitude, std::int64_t start) noexcept {
  for (int i = 0; i < count; ++i) {
    const bool leading = burst_.Leading();
    out[i] = burst_.Next();
    if (leading && !burst_.Leading()) {
      const std::int64_t waited = (rsidStart_ - rsidEarliest_) / sampleRate_;
      if (waited >= kLongRsidWaitSeconds) events_->RsidWaited(channel_, static_cast<int>(waited));
      events_->RsidSent(channel_);
    }
    if (StepSubStepClock(subStepTime_, k_, inverseRate_, slotSubSteps_) && (!burst_.Active() || RsidAbandoned())) {
      burst_.Stop();
      OnSymbolBoundary(sideToneAmplitude, start + i + 1);
      return i + 1;
    }
  }
  return count;
}

int SignalChannel::GenerateDirect(double* out, int count, double sideToneAmplitude, std::int64_t start) noexcept {
  const bool drifting = DriftActive();
  const ProfileTable* profiles = &Profiles(slotSubSteps_);
  for (int i = 0; i < count; ++i) {
    phase_ = phase_ + drift_ + omega_;
    phaseUp_ = phaseUp_ + drift_ + omegaUp_;
    phaseDown_ = phaseDown_ + drift_ + omegaDown_;
    out[i] = amplitude_ * ((*profiles)[sineShape_][k_] * std::sin(phase_) +
                           (*profiles)[cosineShape_][k_] * std::cos(phase_)) +
             sideTone_ * std::sin(phaseUp_) + sideTone_ * std::sin(phaseDown_);
    if (drifting) DriftStep();
    if (StepSubStepClock(subStepTime_, k_, inverseRate_, slotSubSteps_)) {
      OnSymbolBoundary(sideToneAmplitude, start + i + 1);
      if (rsidStage_ == RsidStage::kBurst || Off()) return i + 1;
      profiles = &Profiles(slotSubSteps_);
    }
  }
  return count;
}

int SignalChannel::GenerateFromTables(double* out, int count, double sideToneAmplitude, std::int64_t start) noexcept {
  int i = 0;
  while (i < count) {
    TableOscillators::Clock clock{phase_, phaseUp_, phaseDown_, subStepTime_, k_};
    const TableOscillators::Slot slot{sineShape_, cosineShape_, amplitude_, sideTone_, inverseRate_, slotSubSteps_};
    bool boundary = false;
    const int done = oscillators_.Run(clock, slot, out + i, count - i, boundary);
    if (done == 0) return i + GenerateDirect(out + i, count - i, sideToneAmplitude, start + i);  // never expected
    i += done;
    phase_ = clock.phase;
    phaseUp_ = clock.phaseUp;
    phaseDown_ = clock.phaseDown;
    subStepTime_ = clock.subStepTime;
    k_ = clock.k;
    if (boundary) {
      OnSymbolBoundary(sideToneAmplitude, start + i);
      if (rsidStage_ == RsidStage::kBurst || Off()) return i;
    }
  }
  return count;
}

// The phases advance sample by sample as GenerateDirect advances them, so that a
// carrier that comes up again stands where it would have stood.
int SignalChannel::SkipDirect(int count, double sideToneAmplitude, std::int64_t start) noexcept {
  const bool drifting = DriftActive();
  for (int i = 0; i < count; ++i) {
    phase_ = phase_ + drift_ + omega_;
    phaseUp_ = phaseUp_ + drift_ + omegaUp_;
    phaseDown_ = phaseDown_ + drift_ + omegaDown_;
    if (drifting) DriftStep();
    if (StepSubStepClock(subStepTime_, k_, inverseRate_, slotSubSteps_)) {
      OnSymbolBoundary(sideToneAmplitude, start + i + 1);
      if (!Off()) return i + 1;
    }
  }
  return count;
}

int SignalChannel::SkipTables(int count, double sideToneAmplitude, std::int64_t start) noexcept {
  int i = 0;
  while (i < count) {
    TableOscillators::Clock clock{phase_, phaseUp_, phaseDown_, subStepTime_, k_};
    const TableOscillators::Slot slot{sineShape_, cosineShape_, amplitude_, sideTone_, inverseRate_, slotSubSteps_};
    bool boundary = false;
    const int done = oscillators_.Skip(clock, slot, count - i, boundary);
    if (done == 0) return i + SkipDirect(count - i, sideToneAmplitude, start + i);  // never expected
    i += done;
    phase_ = clock.phase;
    phaseUp_ = clock.phaseUp;
    phaseDown_ = clock.phaseDown;
    subStepTime_ = clock.subStepTime;
    k_ = clock.k;
    if (boundary) {
      OnSymbolBoundary(sideToneAmplitude, start + i);
      if (!Off()) return i;
    }
  }
  return count;
}

}  // namespace tarnvik
