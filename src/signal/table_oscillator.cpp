#include "table_oscillator.h"

#include "repeated_add.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace tarnvik {
namespace {

constexpr double kSubStep = 0.000125;

// The two synthesis kernels, built for AVX2 as well where the processor has it. No
// fused multiply-add is contracted (ISO mode), so every build gives the same samples.
// ThreadSanitizer's runtime is not up yet when the clone resolvers run, so it gets one.
#if defined(__SANITIZE_THREAD__)
#define TARNVIK_VECTOR_CLONES
#else
#define TARNVIK_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif

TARNVIK_VECTOR_CLONES
void Carrier(double* __restrict out, int n, double a, double sb, double cb, const double* __restrict c0,
             const double* __restrict s0, const double* __restrict sw, const double* __restrict cw) {
  for (int j = 0; j < n; ++j) {
    out[j] = a * (sw[j] * (sb * c0[j] + cb * s0[j]) + cw[j] * (cb * c0[j] - sb * s0[j]));
  }
}

struct Tone {
  double s, c;
  const double* __restrict cosTable;
  const double* __restrict sinTable;
};

TARNVIK_VECTOR_CLONES
void CarrierAndSideTones(double* __restrict out, int n, double a, double sb, double cb,
                         const double* __restrict c0, const double* __restrict s0, const double* __restrict sw,
                         const double* __restrict cw, double tone, Tone up, Tone down) {
  const double* __restrict c1 = up.cosTable;
  const double* __restrict s1 = up.sinTable;
  const double* __restrict c2 = down.cosTable;
  const double* __restrict s2 = down.sinTable;
  for (int j = 0; j < n; ++j) {
    out[j] = a * (sw[j] * (sb * c0[j] + cb * s0[j]) + cw[j] * (cb * c0[j] - sb * s0[j])) +
             tone * (up.s * c1[j] + up.c * s1[j]) + tone * (down.s * c2[j] + down.c * s2[j]);
  }
}

}  // namespace

int SlotLength(int sampleRate) {
  // A slot lasts 256 sub-steps of at most ceil(rate / 8000) samples each.
  return 256 * ((sampleRate + 7999) / 8000) + 2;
}

bool SubStepSchedule::Allocate(int sampleRate) {
  try {
    entries_.assign(kEntries, Entry{});
    pieceK_.assign(kEntries * kMaxPieces, 0);
    pieceLength_.assign(kEntries * kMaxPieces, 0);
  } catch (const std::bad_alloc&) {
    capacity_ = 0;
    return false;
  }
  capacity_ = SlotLength(sampleRate);
  next_ = oldest_ = 0;
  return true;
}

const SubStepSchedule::Run& SubStepSchedule::Get(double time, std::uint8_t k, double inverseRate,
                                                 int limit) noexcept {
  limit = std::min(limit, capacity_);
  auto matches = [&](const Entry& e) {
    return e.valid && e.time == time && e.k == k && e.inverseRate == inverseRate && e.limit == limit;
  };
  for (int i = 0; i < kEntries; ++i) {
    const int at = (next_ + i) % kEntries;
    if (matches(entries_[at])) {
      next_ = (at + 1) % kEntries;
      return entries_[at].run;
    }
  }
  const int at = oldest_;
  oldest_ = (oldest_ + 1) % kEntries;
  next_ = oldest_;
  Compute(entries_[at], time, k, inverseRate, limit);
  entries_[at].run.pieceK = pieceK_.data() + at * kMaxPieces;
  entries_[at].run.pieceLength = pieceLength_.data() + at * kMaxPieces;
  return entries_[at].run;
}

void SubStepSchedule::Compute(Entry& entry, double time, std::uint8_t k, double inverseRate,
                              int limit) noexcept {
  const int at = static_cast<int>(&entry - entries_.data());
  std::uint8_t* pieceK = pieceK_.data() + at * kMaxPieces;
  std::uint16_t* pieceLength = pieceLength_.data() + at * kMaxPieces;
  entry = Entry{true, time, inverseRate, k, limit, Run{}};

  // The clock exactly as the per-sample formula runs it.
  double t = time;
  int n = 0, pieces = 0, length = 0;
  bool boundary = false;
  while (n < limit && pieces < kMaxPieces - 1) {
    ++n;
    ++length;
    t += inverseRate;
    if (t >= kSubStep) {
      t -= kSubStep;
      pieceK[pieces] = k;
      pieceLength[pieces++] = static_cast<std::uint16_t>(length);
      length = 0;
      if (++k == 0) {
        boundary = true;
        break;
      }
    }
  }
  if (length > 0) {
    pieceK[pieces] = k;
    pieceLength[pieces++] = static_cast<std::uint16_t>(length);
  }
  entry.run.samples = n;
  entry.run.boundary = boundary;
  entry.run.endTime = t;
  entry.run.endK = k;
  entry.run.pieces = pieces;
}

bool TableOscillators::Allocate(int sampleRate) {
  const int length = SlotLength(sampleRate);
  try {
    for (int t = 0; t < 3; ++t) {
      cos_[t].assign(length, 0.0);
      sin_[t].assign(length, 0.0);
      omega_[t] = std::nan("");
    }
    maxPiece_ = (sampleRate + 7999) / 8000;
    sineWeight_.assign(length + maxPiece_, 0.0);
    cosineWeight_.assign(length + maxPiece_, 0.0);
  } catch (const std::bad_alloc&) {
    length_ = 0;
    return false;
  }
  length_ = length;
  return own_.Allocate(sampleRate);
}

void TableOscillators::Tune(double omega, double omegaUp, double omegaDown) noexcept {
  const double omegas[3] = {omega, omegaUp, omegaDown};
  for (int t = 0; t < 3 && length_ > 0; ++t) {
    if (omegas[t] == omega_[t]) continue;
    for (int n = 0; n < length_; ++n) {
      cos_[t][n] = std::cos(n * omegas[t]);
      sin_[t][n] = std::sin(n * omegas[t]);
    }
    omega_[t] = omegas[t];
  }
}

// The serial part: the clock, the phases and the profile weight of every sample.
int TableOscillators::Advance(Clock& c, const Slot& slot, int limit, bool& boundary, const double*& sw,
                              const double*& cw) noexcept {
  int n = 0;
  if (slot.inverseRate == kSubStep && c.subStepTime == 0.0) {
    // 8000 Hz: every sample is one sub-step and the clock stays exactly at 0, so the
    // weights are the profiles themselves.
    n = std::min(limit, 256 - c.k);
    sw = slot.sineProfile + c.k;
    cw = slot.cosineProfile + c.k;
    c.k = static_cast<std::uint8_t>(c.k + n);
    boundary = n > 0 && c.k == 0;
  } else {
    const SubStepSchedule::Run& run = schedule_->Get(c.subStepTime, c.k, slot.inverseRate, limit);
    const std::uint8_t* pieceK = run.pieceK;
    const std::uint16_t* pieceLength = run.pieceLength;
    double* __restrict sineOut = sineWeight_.data();
    double* __restrict cosineOut = cosineWeight_.data();
    // Every piece writes the longest piece length, so the loop count never varies
    // (5 or 6 at 44100 Hz would defeat the branch predictor); the next piece
    // overwrites the excess.
    const int widest = maxPiece_;
    for (int p = 0, j = 0; p < run.pieces; ++p) {
      const double ws = slot.sineProfile[pieceK[p]], wc = slot.cosineProfile[pieceK[p]];
      for (int i = 0; i < widest; ++i) {
        sineOut[j + i] = ws;
        cosineOut[j + i] = wc;
      }
      j += pieceLength[p];
    }
    n = run.samples;
    boundary = run.boundary;
    c.subStepTime = run.endTime;
    c.k = run.endK;
    sw = sineWeight_.data();
    cw = cosineWeight_.data();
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
  const double cb = std::cos(clock.phase), sb = std::sin(clock.phase);
  double cu = 0.0, su = 0.0, cd = 0.0, sd = 0.0;
  if (slot.sideTone != 0.0) {
    cu = std::cos(clock.phaseUp);
    su = std::sin(clock.phaseUp);
    cd = std::cos(clock.phaseDown);
    sd = std::sin(clock.phaseDown);
  }
  const double* sw = nullptr;
  const double* cw = nullptr;
  const int n = Advance(clock, slot, std::min(count, length_ - 1), boundary, sw, cw);

  // The parallel part: sample j sits j + 1 steps after the phases read above.
  if (slot.sideTone == 0.0) {
    Carrier(out, n, slot.amplitude, sb, cb, cos_[0].data() + 1, sin_[0].data() + 1, sw, cw);
  } else {
    CarrierAndSideTones(out, n, slot.amplitude, sb, cb, cos_[0].data() + 1, sin_[0].data() + 1,
                        sw, cw, slot.sideTone,
                        Tone{su, cu, cos_[1].data() + 1, sin_[1].data() + 1},
                        Tone{sd, cd, cos_[2].data() + 1, sin_[2].data() + 1});
  }
  return n;
}

}  // namespace tarnvik
