/*
 * Turns one channel's queue of characters and codes into samples, a symbol slot at a time.
 * Generate picks a per-sample sine loop or the table oscillators; both work on the same phases and
 * sub-step clock, so each block may use either. When a slot ends, OnSymbolBoundary has NextSymbol
 * draw on the queue through Pop, which applies the effects of codes, and the symbol and present
 * state together choose the profiles of the next slot. Init comes first, as it sets the rate and
 * allocates the tables and the queue.
 */
#include "psk_gen.h"

#include <cmath>

#include "channel_state.h"
#include "exact_arithmetic.h"

namespace tarnvik {
namespace {

// For a generator nobody listens to (tests, benchmarks).
class NoEvents final : public ChannelEvents {
 public:
  void TxOnChanged(int, bool) noexcept override {}
  void StatusChanged(int, int) noexcept override {}
  void CharacterSent(int, std::uint8_t) noexcept override {}
};
NoEvents noEvents;

}  // namespace

CPSKGen::CPSKGen(ChannelEvents* events) : events_(events ? events : &noEvents), twoPi_(8.0 * std::atan(1.0)) {}

CPSKGen::~CPSKGen() = default;

void CPSKGen::SetChannel(int index, int frequencyOffset) noexcept {
  if (index < 0 || index >= kChannelCount) return;  // it indexes the per-channel arrays
  channel_ = index;
  frequencyOffset_ = frequencyOffset;
}

bool CPSKGen::Init(int sampleRate, double frequency, int mode) {
  if (sampleRate <= 0) return false;
  Profiles();  // built here, at set-up, and not at the first boundary that needs them
  if (!oscillators_.Allocate(sampleRate)) return false;
  // The zero drift arguments also clear drift_, and epoch 0 discards the queue if an earlier run
  // left another epoch behind.
  Update(sampleRate, frequency, 0, 0, 0);
  mode_.store(mode, std::memory_order_relaxed);
  amplitude_ = 1.0 / 3.0;
  inverseRate_ = 1.0 / sampleRate;
  // What drift_ gains each sample for a drift of 1 Hz per second: at 8000 Hz, 2 pi / 64,000,000,
  // or about 9.8e-8 radians.
  driftStepConstant_ = twoPi_ / (static_cast<double>(sampleRate) * sampleRate);
  subStepTime_ = 0.0;
  phase_ = phaseUp_ = phaseDown_ = phaseOffset_;
  sineShape_ = cosineShape_ = ZERO;
  state_ = kStateOff;
  registers_.shift = registers_.data = 0;
  driftRange_ = driftRate_ = 0.0;
  return queue_.Allocate();
}

void CPSKGen::Update(int sampleRate, double frequency, int driftRate, int driftRange,
                     int epoch) noexcept {
  if (sampleRate <= 0) return;
  driftRange_ = driftRange;
  driftRate_ = driftRate;
  // GenerateDirect adds drift_ even when DriftStep no longer runs, so an offset left over here
  // would keep the tone off its frequency.
  if (driftRange == 0 || driftRate == 0) drift_ = 0.0;
  if (epoch != epoch_) queue_.Discard();
  epoch_ = epoch;
  sampleRate_ = sampleRate;
  frequency_ = frequency;
  Tune();
}

void CPSKGen::Tune() noexcept {
  omega_ = twoPi_ * frequency_ / sampleRate_;
  omegaUp_ = twoPi_ * (frequency_ + sideToneOffset_) / sampleRate_;
  omegaDown_ = twoPi_ * (frequency_ - sideToneOffset_) / sampleRate_;
  oscillators_.Tune(omega_, omegaUp_, omegaDown_);
}

bool CPSKGen::Push(int entry) noexcept { return queue_.TryPush(entry); }

std::size_t CPSKGen::Room() const noexcept {
  if (!queue_.Allocated()) return 0;
  const std::size_t size = queue_.Size();
  return size >= ChannelQueue::kCapacity ? 0 : ChannelQueue::kCapacity - size;
}

void CPSKGen::Clear() noexcept { queue_.RequestClear(); }

bool CPSKGen::Pop(int& entry) noexcept {
  std::int32_t e = 0;
  const bool taken = queue_.TryPop(e);
  // Also on an empty ring: entries waiting behind a Clear must still be sent for.
  if (lowWaterWanted_.load(std::memory_order_acquire) && queue_.Size() < kLowWater &&
      lowWaterWanted_.exchange(false, std::memory_order_acq_rel)) {
    // The exchange has already taken the request down, so one request brings one call, and a
    // request made during the call stays for a later Pop.
    events_->QueueLow(channel_);
  }
  if (!taken) return false;
  entry = e;
  if (IsCharacter(e)) {
    events_->CharacterSent(channel_, static_cast<std::uint8_t>(e));
    return true;
  }
  switch (e) {
    case CODE_OFF:
      queue_.AppendCarrierOffBehindQueued();
      events_->TxOnChanged(channel_, false);
      events_->StatusChanged(channel_, STATUS_OFF);
      ChannelStatus[channel_].store(STATUS_OFF);
      break;
    case CODE_ON:
      // Overrides a mode chosen by an earlier code. The boundary in progress has read mode_
      // already, so the change counts from the next one.
      mode_.store(HomeMode(), std::memory_order_relaxed);
      events_->TxOnChanged(channel_, true);
      events_->StatusChanged(channel_, STATUS_ON);
      ChannelStatus[channel_].store(STATUS_ON);
      break;
    case CODE_FILE:
      mode_.store(HomeMode(), std::memory_order_relaxed);
      events_->StatusChanged(channel_, STATUS_FILE);
      ChannelStatus[channel_].store(STATUS_FILE);
      break;
    case CODE_ID:
      events_->StatusChanged(channel_, STATUS_ID);
      ChannelStatus[channel_].store(STATUS_ID);
      break;
    case CODE_UNLOCK:
      GLB_locked[channel_].store(LOCK_FREE);
      break;
    default:
      // A mode's code selects it; any other code only uses its slot.
      if (FindMode(e)) mode_.store(e, std::memory_order_relaxed);
      break;
  }
  return true;
}

int CPSKGen::NextSymbol(const ModeRow* mode) noexcept {
  auto pop = [this](int& entry) { return Pop(entry); };
  if (mode == nullptr) {
    // Silent: codes take effect, characters are dropped, the carrier stays off. So
    // goes what is left of a character in flight: a channel switched on again starts
    // as a fresh one instead of sending its tail.
    registers_ = SymbolRegisters{};
    int entry = 0;
    // One entry a slot: 100 queued characters take 100 silent slots to drain.
    Pop(entry);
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

void CPSKGen::OnSymbolBoundary(double sideToneAmplitude) noexcept {
  phase_ = ReduceModulo(phase_, twoPi_);
  phaseUp_ = ReduceModulo(phaseUp_, twoPi_);
  phaseDown_ = ReduceModulo(phaseDown_, twoPi_);
  // Read once: a mode code popped for this symbol times the slot after it.
  const ModeRow* mode = FindMode(mode_.load(std::memory_order_relaxed));
  // Without a row the last slot length and side-tone offset stay, so a silent channel still
  // reaches boundaries and goes on popping codes.
  if (mode != nullptr) {
    slotSubSteps_ = mode->slotSubSteps;
    if (mode->sideToneOffset != sideToneOffset_) {
      sideToneOffset_ = mode->sideToneOffset;
      Tune();
    }
  }
  const int symbol = NextSymbol(mode);
  sideTone_ = symbol == SYMBOL_REVERSE ? sideToneAmplitude : 0.0;
  // Looked up with the state the last slot ended in, before state_ moves on, so that the new
  // profiles start from the weights the carrier holds.
  const Transition& t = TransitionFor(symbol, state_);
  sineShape_ = t.sine;
  cosineShape_ = t.cosine;
  state_ = t.next;
}

// Sweeps the tone in a triangle around its frequency, turning at the first step that reaches the
// range. With a range of 5 and a rate of 1, drift_ climbs to the equivalent of +5 Hz in 5 seconds,
// then falls to -5 Hz over the next 10.
void CPSKGen::DriftStep() noexcept {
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

int CPSKGen::Generate(double* out, int count, double sideToneAmplitude) noexcept {
  // The table oscillators are given no drift term, so a drifting channel needs the per-sample
  // loop.
  if (direct_ || DriftActive() || !oscillators_.Allocated()) return GenerateDirect(out, count, sideToneAmplitude);
  return GenerateFromTables(out, count, sideToneAmplitude);
}

int CPSKGen::GenerateDirect(double* out, int count, double sideToneAmplitude) noexcept {
  const bool drifting = DriftActive();
  const ProfileTable* profiles = &Profiles(slotSubSteps_);
  for (int i = 0; i < count; ++i) {
    phase_ = phase_ + drift_ + omega_;
    phaseUp_ = phaseUp_ + drift_ + omegaUp_;
    phaseDown_ = phaseDown_ + drift_ + omegaDown_;
    out[i] = amplitude_ * ((*profiles)[sineShape_][k_] * std::sin(phase_) +
                           (*profiles)[cosineShape_][k_] * std::cos(phase_)) +
             sideTone_ * std::sin(phaseUp_) + sideTone_ * std::sin(phaseDown_);
    // At 8000 Hz each sample is one sub-step, so a slot of 256 lasts 256 samples; at 48000 Hz a
    // sub-step takes about six. The boundary follows the sample just written, so its new profiles
    // begin with the next one.
    if (StepSubStepClock(subStepTime_, k_, inverseRate_, slotSubSteps_)) {
      OnSymbolBoundary(sideToneAmplitude);
      profiles = &Profiles(slotSubSteps_);
    }
    if (drifting) DriftStep();
  }
  return 0;
}

int CPSKGen::GenerateFromTables(double* out, int count, double sideToneAmplitude) noexcept {
  int i = 0;
  while (i < count) {
    TableOscillators::Clock clock{phase_, phaseUp_, phaseDown_, subStepTime_, k_};
    const TableOscillators::Slot slot{sineShape_, cosineShape_, amplitude_, sideTone_, inverseRate_, slotSubSteps_};
    bool boundary = false;
    const int done = oscillators_.Run(clock, slot, out + i, count - i, boundary);
    // Without progress the loop would never end. The clock copy has not been stored back, so the
    // direct loop goes on from the members as they stood.
    if (done == 0) return GenerateDirect(out + i, count - i, sideToneAmplitude);  // never expected
    i += done;
    // Stored before the boundary call, which reduces the member phases; storing afterwards would
    // undo that.
    phase_ = clock.phase;
    phaseUp_ = clock.phaseUp;
    phaseDown_ = clock.phaseDown;
    subStepTime_ = clock.subStepTime;
    k_ = clock.k;
    if (boundary) OnSymbolBoundary(sideToneAmplitude);
  }
  return 0;
}

}  // namespace tarnvik
