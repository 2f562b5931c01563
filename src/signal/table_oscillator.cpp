#include "table_oscillator.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "exact_arithmetic.h"
#include "vector_clones.h"

namespace tarnvik {
namespace {

// Samples a table must hold for the longest slot: sub-steps of at most
// ceil(rate / 8000) samples each.
int SlotLength(int sampleRate, int slotSubSteps) {
  return slotSubSteps * ((sampleRate + kSubStepsPerSecond - 1) / kSubStepsPerSecond) + 2;
}

struct Carrier {
  double amplitude, sb, cb;
  const double* __restrict cosTable;
  const double* __restrict sinTable;
  ProfileMix sine, cosine;
};

// Whether a slot's profiles use the shape at all: constant weights (a steady carrier
// or none), or COS (phase changes, the carrier on and off).
enum Shapes { kConstant, kCosine };

template <int kShapes>
inline double Weight(const ProfileMix& m, const double* __restrict cs, int j) {
  if constexpr (kShapes == kConstant) return m.constant;
  return m.cosine * cs[j] + m.constant;
}

template <int kShapes>
TARNVIK_VECTOR_CLONES void CarrierOnly(double* __restrict out, int n, Carrier k, const double* __restrict cs) {
  const double* __restrict c0 = k.cosTable;
  const double* __restrict s0 = k.sinTable;
  for (int j = 0; j < n; ++j) {
    const double ws = Weight<kShapes>(k.sine, cs, j);
    const double wc = Weight<kShapes>(k.cosine, cs, j);
    out[j] = k.amplitude * (ws * (k.sb * c0[j] + k.cb * s0[j]) + wc * (k.cb * c0[j] - k.sb * s0[j]));
  }
}

// The two side tones as one product: exp(i*phi+) + exp(i*phi-) is
// exp(i*n*omega) * (z+ * exp(i*n*d) + z- * exp(-i*n*d)), with d the tone offset, so
// they need the carrier table and one more instead of two tables each.
struct SideTones {
  double tone;
  double p1, p2, p3, p4;  // s+ + s-, c+ - c-, c+ + c-, s- - s+
  const double* __restrict cosTable;
  const double* __restrict sinTable;
};

template <int kShapes>
TARNVIK_VECTOR_CLONES void CarrierAndSideTones(double* __restrict out, int n, Carrier k,
                                               const double* __restrict cs, SideTones t) {
  const double* __restrict c0 = k.cosTable;
  const double* __restrict s0 = k.sinTable;
  const double* __restrict dc = t.cosTable;
  const double* __restrict ds = t.sinTable;
  for (int j = 0; j < n; ++j) {
    const double ws = Weight<kShapes>(k.sine, cs, j);
    const double wc = Weight<kShapes>(k.cosine, cs, j);
    const double qi = t.p1 * dc[j] + t.p2 * ds[j];
    const double qr = t.p3 * dc[j] + t.p4 * ds[j];
    out[j] = k.amplitude * (ws * (k.sb * c0[j] + k.cb * s0[j]) + wc * (k.cb * c0[j] - k.sb * s0[j])) +
             t.tone * (c0[j] * qi + s0[j] * qr);
  }
}

template <int kShapes>
void Synthesize(double* out, int n, const Carrier& carrier, const double* cs, const SideTones& tones) {
  if (tones.tone == 0.0) {
    CarrierOnly<kShapes>(out, n, carrier, cs);
  } else {
    CarrierAndSideTones<kShapes>(out, n, carrier, cs, tones);
  }
}

}  // namespace

ProfileMix MixOf(Profile profile) noexcept {
  switch (profile) {
    case ONE:
      return {0, 1};
    case MINUS_ONE:
      return {0, -1};
    case COS:
      return {1, 0};
    case NEG_COS:
      return {-1, 0};
    case FALL:
      return {0.5, 0.5};
    case NEG_FALL:
      return {-0.5, -0.5};
    case RISE:
      return {-0.5, 0.5};
    default:
      return {0, 0};
  }
}

bool SubStepSchedule::Allocate(int sampleRate, int runs) {
  const int capacity = SlotLength(sampleRate, kMaxSlotSubSteps);
  runs_ = std::max(runs, 1);
  try {
    entries_.assign(runs_, Entry{});
    cosine_.assign(static_cast<std::size_t>(runs_) * capacity, 0.0);
  } catch (const std::bad_alloc&) {
    capacity_ = 0;
    return false;
  }
  capacity_ = capacity;
  next_ = oldest_ = firstMissed_ = 0;
  missing_ = false;
  computed_ = 0;
  return true;
}

const SubStepSchedule::Run& SubStepSchedule::Get(double time, int k, double inverseRate, int slotSubSteps,
                                                 int limit) noexcept {
  limit = std::min(limit, capacity_);
  auto matches = [&](const Entry& e) {
    return e.valid && e.time == time && e.k == k && e.inverseRate == inverseRate && e.slotSubSteps == slotSubSteps &&
           e.limit == limit;
  };
  auto hit = [&](int at) -> const Run& {
    next_ = (at + 1) % runs_;
    missing_ = false;
    return entries_[at].run;
  };
  // A channel follows the one before it run by run, and starts where it started.
  if (matches(entries_[next_])) return hit(next_);
  if (matches(entries_[firstMissed_])) return hit(firstMissed_);
  // The run after one just worked out is new as well: no other channel went this way.
  const Entry& last = entries_[(oldest_ + runs_ - 1) % runs_];
  const bool goesOn = missing_ && last.run.endTime == time && last.run.endK == k && last.inverseRate == inverseRate &&
                      last.slotSubSteps == slotSubSteps;
  for (int i = 1; i < runs_ && !goesOn; ++i) {
    const int at = (next_ + i) % runs_;
    if (matches(entries_[at])) return hit(at);
  }
  const int at = oldest_;
  if (!missing_) firstMissed_ = at;
  missing_ = true;
  oldest_ = next_ = (oldest_ + 1) % runs_;
  Compute(at, time, k, inverseRate, slotSubSteps, limit);
  ++computed_;
  return entries_[at].run;
}

void SubStepSchedule::Compute(int at, double time, int k, double inverseRate, int slotSubSteps,
                              int limit) noexcept {
  double* __restrict cosine = cosine_.data() + static_cast<std::size_t>(at) * capacity_;
  const double* cosProfile = Profiles(slotSubSteps)[COS].data();

  // The clock exactly as the per-sample formula runs it.
  const int startK = k;
  double t = time;
  int n = 0;
  bool boundary = false;
  while (n < limit) {
    cosine[n] = cosProfile[k];
    ++n;
    if (StepSubStepClock(t, k, inverseRate, slotSubSteps)) {
      boundary = true;
      break;
    }
  }
  entries_[at] = Entry{true, time, inverseRate, startK, slotSubSteps, limit, Run{n, boundary, t, k, cosine}};
}

bool TableOscillators::Allocate(int sampleRate) {
  // Sized for the longest slot, so that a mode change on the engine thread needs no
  // memory.
  const int length = SlotLength(sampleRate, kMaxSlotSubSteps);
  try {
    for (int t = 0; t < 2; ++t) {
      cos_[t].assign(length, 0.0);
      sin_[t].assign(length, 0.0);
      tuned_[t] = std::nan("");
    }
  } catch (const std::bad_alloc&) {
    length_ = 0;
    return false;
  }
  length_ = length;
  if (own_.Allocate(sampleRate, 1)) return true;
  length_ = 0;
  return false;
}

void TableOscillators::Tune(double omega, double omegaUp, double omegaDown) noexcept {
  omega_[0] = omega;
  omega_[1] = omegaUp;
  omega_[2] = omegaDown;
  const double steps[2] = {omega, (omegaUp - omegaDown) / 2};
  for (int t = 0; t < 2 && length_ > 0; ++t) {
    if (steps[t] == tuned_[t]) continue;
    for (int n = 0; n < length_; ++n) {
      cos_[t][n] = std::cos(n * steps[t]);
      sin_[t][n] = std::sin(n * steps[t]);
    }
    tuned_[t] = steps[t];
  }
}

// The serial part: the clock, the phases and the shapes of the run's samples.
int TableOscillators::Advance(Clock& c, const Slot& slot, int limit, bool& boundary,
                              const double*& cosine) noexcept {
  int n = 0;
  if (slot.inverseRate == kSubStepSeconds && c.subStepTime == 0.0) {
    // 8000 Hz: every sample is one sub-step and the clock stays exactly at 0, so the
    // shape is the profile itself.
    n = std::min(limit, slot.subSteps - c.k);
    cosine = Profiles(slot.subSteps)[COS].data() + c.k;
    c.k += n;
    boundary = c.k == slot.subSteps;
    if (boundary) c.k = 0;
  } else {
    const SubStepSchedule::Run& run = schedule_->Get(c.subStepTime, c.k, slot.inverseRate, slot.subSteps, limit);
    n = run.samples;
    boundary = run.boundary;
    c.subStepTime = run.endTime;
    c.k = run.endK;
    cosine = run.cosine;
  }
  if (n < 512) {
    // Short runs (every slot at 8000 Hz): the plain additions are quicker.
    for (int j = 0; j < n; ++j) {
      c.phase += omega_[0];
      c.phaseUp += omega_[1];
      c.phaseDown += omega_[2];
    }
  } else {
    c.phase = RepeatedAdd(c.phase, omega_[0], n);
    c.phaseUp = RepeatedAdd(c.phaseUp, omega_[1], n);
    c.phaseDown = RepeatedAdd(c.phaseDown, omega_[2], n);
  }
  return n;
}

int TableOscillators::Run(Clock& clock, const Slot& slot, double* out, int count, bool& boundary) noexcept {
  const Carrier carrier{slot.amplitude,        std::sin(clock.phase),     std::cos(clock.phase),
                        cos_[0].data() + 1,    sin_[0].data() + 1,        MixOf(slot.sineProfile),
                        MixOf(slot.cosineProfile)};
  SideTones tones{slot.sideTone, 0, 0, 0, 0, cos_[1].data() + 1, sin_[1].data() + 1};  // tone 0: none
  if (slot.sideTone != 0.0) {
    const double cu = std::cos(clock.phaseUp), su = std::sin(clock.phaseUp);
    const double cd = std::cos(clock.phaseDown), sd = std::sin(clock.phaseDown);
    tones.p1 = su + sd;
    tones.p2 = cu - cd;
    tones.p3 = cu + cd;
    tones.p4 = sd - su;
  }
  const double* cosine = nullptr;
  const int n = Advance(clock, slot, std::min(count, length_ - 1), boundary, cosine);

  // The parallel part: sample j sits j + 1 steps after the phases read above.
  if (carrier.sine.cosine != 0.0 || carrier.cosine.cosine != 0.0) {
    Synthesize<kCosine>(out, n, carrier, cosine, tones);
  } else {
    Synthesize<kConstant>(out, n, carrier, cosine, tones);
  }
  return n;
}

int TableOscillators::Skip(Clock& clock, const Slot& slot, int count, bool& boundary) noexcept {
  const double* cosine = nullptr;
  return Advance(clock, slot, std::min(count, length_ - 1), boundary, cosine);
}

}  // namespace tarnvik
