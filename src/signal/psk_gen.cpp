#include "psk_gen.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <thread>

#include "channel_state.h"

namespace tarnvik {
namespace {

constexpr double kSubStep = 0.000125;     // seconds; 256 of them make a 32 ms slot
constexpr double kSideToneOffset = 46.875;  // Hz, 1.5 times the symbol rate

}  // namespace

CPSKGen::CPSKGen(const OperatorSettings& settings, ChannelEvents* events, PumpFunction pump)
    : settings_(settings),
      events_(events),
      pump_(std::move(pump)),
      alive_(std::make_shared<std::atomic<bool>>(true)),
      twoPi_(8.0 * std::atan(1.0)),
      sineProfile_(Profiles()[ZERO].data()),
      cosineProfile_(Profiles()[ZERO].data()) {}

CPSKGen::~CPSKGen() { alive_->store(false); }

void CPSKGen::SetChannel(int index, int frequencyOffset) noexcept {
  channel_ = index;
  frequencyOffset_ = frequencyOffset;
}

bool CPSKGen::Init(int sampleRate, double frequency, int mode) {
  if (sampleRate <= 0) return false;
  // Longest stretch between two resyncs of the table oscillators: one slot.
  tableLength_ = kSubStepsPerSlot * ((sampleRate + 7999) / 8000) + 2;
  try {
    carrierTable_.assign(2 * static_cast<std::size_t>(tableLength_), 0.0);
    upTable_.assign(carrierTable_.size(), 0.0);
    downTable_.assign(carrierTable_.size(), 0.0);
  } catch (const std::bad_alloc&) {
    tableLength_ = 0;
    return false;
  }
  tableOmega_[0] = tableOmega_[1] = tableOmega_[2] = std::nan("");
  Update(sampleRate, frequency, 0, 0, 0);
  mode_.store(mode, std::memory_order_relaxed);
  amplitude_ = 1.0 / 3.0;
  inverseRate_ = 1.0 / sampleRate;
  driftStepConstant_ = twoPi_ / (static_cast<double>(sampleRate) * sampleRate);
  subStepTime_ = 0.0;
  sineProfile_ = cosineProfile_ = Profiles()[ZERO].data();
  state_ = kStateOff;
  registers_.shift = registers_.data = 0;
  driftRange_ = driftRate_ = 0.0;
  return queue_.Allocate();
}

void CPSKGen::Update(int sampleRate, double frequency, int driftRate, int driftRange,
                     int epoch) noexcept {
  driftRange_ = driftRange;
  driftRate_ = driftRate;
  if (driftRange == 0 || driftRate == 0) drift_ = 0.0;
  if (epoch != epoch_) queue_.Discard();
  epoch_ = epoch;
  omega_ = twoPi_ * frequency / sampleRate;
  omegaUp_ = twoPi_ * (frequency + kSideToneOffset) / sampleRate;
  omegaDown_ = twoPi_ * (frequency - kSideToneOffset) / sampleRate;
  if (omega_ != tableOmega_[0] || omegaUp_ != tableOmega_[1] || omegaDown_ != tableOmega_[2]) {
    RebuildOscillatorTables();
  }
}

void CPSKGen::RebuildOscillatorTables() noexcept {
  const double omegas[3] = {omega_, omegaUp_, omegaDown_};
  std::vector<double>* tables[3] = {&carrierTable_, &upTable_, &downTable_};
  for (int t = 0; t < 3; ++t) {
    if (tables[t]->size() < 2 * static_cast<std::size_t>(tableLength_)) continue;
    double* table = tables[t]->data();
    for (int n = 0; n < tableLength_; ++n) {
      table[2 * n] = std::cos(n * omegas[t]);
      table[2 * n + 1] = std::sin(n * omegas[t]);
    }
    tableOmega_[t] = omegas[t];
  }
}

int CPSKGen::Push(int entry) {
  if (!queue_.Allocated()) return 1;
  if (queue_.Full()) {
    // The pump may run Stop, which destroys this generator: after it returns only the
    // local copies may be touched until the token says we still exist.
    const auto alive = alive_;
    const auto pump = pump_;
    do {
      if (pump) {
        pump();
      } else {
        std::this_thread::yield();
      }
      if (!alive->load()) return 1;
    } while (queue_.Full());
  }
  queue_.TryPush(entry);
  return 1;
}

void CPSKGen::Clear() noexcept { queue_.RequestClear(); }

bool CPSKGen::Pop(int& entry) noexcept {
  std::int32_t e = 0;
  if (!queue_.TryPop(e)) return false;
  entry = e;
  if (IsCharacter(e)) {
    if (events_) events_->CharacterSent(channel_, static_cast<std::uint8_t>(e));
    return true;
  }
  switch (e) {
    case CODE_BPSK:
    case CODE_QPSK:
    case CODE_CW:
      mode_.store(e, std::memory_order_relaxed);
      break;
    case CODE_OFF:
      queue_.AppendCarrierOffBehindQueued();
      if (events_) events_->TxOnChanged(channel_, false);
      if (events_) events_->StatusChanged(channel_, STATUS_OFF);
      ChannelStatus[channel_].store(STATUS_OFF);
      break;
    case CODE_ON:
      mode_.store(settings_.operatorMode, std::memory_order_relaxed);
      if (events_) events_->TxOnChanged(channel_, true);
      if (events_) events_->StatusChanged(channel_, STATUS_ON);
      ChannelStatus[channel_].store(STATUS_ON);
      break;
    case CODE_FILE:
      mode_.store(settings_.operatorMode, std::memory_order_relaxed);
      if (events_) events_->StatusChanged(channel_, STATUS_FILE);
      ChannelStatus[channel_].store(STATUS_FILE);
      break;
    case CODE_ID:
      if (events_) events_->StatusChanged(channel_, STATUS_ID);
      ChannelStatus[channel_].store(STATUS_ID);
      break;
    case CODE_UNLOCK:
      GLB_locked[channel_].store(LOCK_FREE);
      break;
    default:
      break;
  }
  return true;
}

int CPSKGen::NextSymbol() noexcept {
  auto pop = [this](int& entry) { return Pop(entry); };
  switch (mode_.load(std::memory_order_relaxed)) {
    case MODE_BPSK:
      return BpskSymbol(registers_, pop);
    case MODE_QPSK:
      return QpskSymbol(registers_, pop);
    case MODE_CW:
      return CwSymbol(registers_, pop);
    default: {
      // Silent: codes take effect, characters are dropped, the carrier stays off.
      int entry = 0;
      Pop(entry);
      return SYMBOL_CARRIER_OFF;
    }
  }
}

void CPSKGen::OnSymbolBoundary(double sideToneAmplitude) noexcept {
  phase_ = std::fmod(phase_, twoPi_);
  phaseUp_ = std::fmod(phaseUp_, twoPi_);
  phaseDown_ = std::fmod(phaseDown_, twoPi_);
  const int symbol = NextSymbol();
  sideTone_ = symbol == SYMBOL_REVERSE ? sideToneAmplitude : 0.0;
  const Transition& t = TransitionFor(symbol, state_);
  sineProfile_ = Profiles()[t.sine].data();
  cosineProfile_ = Profiles()[t.cosine].data();
  state_ = t.next;
}

bool CPSKGen::ClockStep() noexcept {
  subStepTime_ += inverseRate_;
  if (subStepTime_ < kSubStep) return false;
  subStepTime_ -= kSubStep;
  return ++k_ == 0;
}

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
  if (direct_ || DriftActive() || tableLength_ == 0) return GenerateDirect(out, count, sideToneAmplitude);
  return GenerateFromTables(out, count, sideToneAmplitude);
}

int CPSKGen::GenerateDirect(double* out, int count, double sideToneAmplitude) noexcept {
  const bool drifting = DriftActive();
  for (int i = 0; i < count; ++i) {
    phase_ = phase_ + drift_ + omega_;
    phaseUp_ = phaseUp_ + drift_ + omegaUp_;
    phaseDown_ = phaseDown_ + drift_ + omegaDown_;
    out[i] = amplitude_ * (sineProfile_[k_] * std::sin(phase_) + cosineProfile_[k_] * std::cos(phase_)) +
             sideTone_ * std::sin(phaseUp_) + sideTone_ * std::sin(phaseDown_);
    if (ClockStep()) OnSymbolBoundary(sideToneAmplitude);
    if (drifting) DriftStep();
  }
  return 0;
}

namespace {

// Oscillators as a fixed phasor times exp(i*n*omega) from a table, resynced from the
// accumulated phases at every slot. The phases still accumulate exactly as the direct
// formula does, so the two never part by more than one slot's rounding.
struct SlotRun {
  double phase, phaseUp, phaseDown;
  double subStepTime;
  std::uint8_t k;
};

template <bool kSideTones>
int RunSlot(SlotRun& s, double* out, int limit, double drift, const double omega[3], const double* tc,
            const double* tu, const double* td, const double* ws, const double* wc, double amplitude,
            double sideTone, double inverseRate, bool& boundary) noexcept {
  const double cb = std::cos(s.phase), sb = std::sin(s.phase);
  double cu = 0.0, su = 0.0, cd = 0.0, sd = 0.0;
  if constexpr (kSideTones) {
    cu = std::cos(s.phaseUp);
    su = std::sin(s.phaseUp);
    cd = std::cos(s.phaseDown);
    sd = std::sin(s.phaseDown);
  }
  double phase = s.phase, phaseUp = s.phaseUp, phaseDown = s.phaseDown, t = s.subStepTime;
  std::uint8_t k = s.k;
  int n = 0;
  boundary = false;
  while (n < limit) {
    ++n;
    phase = phase + drift + omega[0];
    phaseUp = phaseUp + drift + omega[1];
    phaseDown = phaseDown + drift + omega[2];
    const double c = tc[2 * n], sn = tc[2 * n + 1];
    double y = amplitude * (ws[k] * (sb * c + cb * sn) + wc[k] * (cb * c - sb * sn));
    if constexpr (kSideTones) {
      y += sideTone * (su * tu[2 * n] + cu * tu[2 * n + 1]) + sideTone * (sd * td[2 * n] + cd * td[2 * n + 1]);
    }
    out[n - 1] = y;
    t += inverseRate;
    if (t >= kSubStep) {
      t -= kSubStep;
      if (++k == 0) {
        boundary = true;
        break;
      }
    }
  }
  s = SlotRun{phase, phaseUp, phaseDown, t, k};
  return n;
}

}  // namespace

int CPSKGen::GenerateFromTables(double* out, int count, double sideToneAmplitude) noexcept {
  const double omega[3] = {omega_, omegaUp_, omegaDown_};
  int i = 0;
  while (i < count) {
    SlotRun s{phase_, phaseUp_, phaseDown_, subStepTime_, k_};
    const int limit = std::min(count - i, tableLength_ - 1);
    bool boundary = false;
    const int done =
        sideTone_ != 0.0
            ? RunSlot<true>(s, out + i, limit, drift_, omega, carrierTable_.data(), upTable_.data(),
                            downTable_.data(), sineProfile_, cosineProfile_, amplitude_, sideTone_,
                            inverseRate_, boundary)
            : RunSlot<false>(s, out + i, limit, drift_, omega, carrierTable_.data(), upTable_.data(),
                             downTable_.data(), sineProfile_, cosineProfile_, amplitude_, sideTone_,
                             inverseRate_, boundary);
    phase_ = s.phase;
    phaseUp_ = s.phaseUp;
    phaseDown_ = s.phaseDown;
    subStepTime_ = s.subStepTime;
    k_ = s.k;
    i += done;
    if (boundary) OnSymbolBoundary(sideToneAmplitude);
  }
  return 0;
}

}  // namespace tarnvik
