#include "slot_states.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <numbers>

namespace tarnvik {

bool SlotStateMeter::Configure(int sampleRate, double frequency, int slotSubSteps) {
  if (sampleRate <= 0 || slotSubSteps <= 0 || !(frequency > 0.0) || frequency >= sampleRate / 2.0) return false;
  slotSubSteps_ = slotSubSteps;
  maxSlot_ = SlotClock::MaxSlotSamples(sampleRate, slotSubSteps);
  clock_.Configure(sampleRate, slotSubSteps);
  turn_ = std::polar(1.0, -2.0 * std::numbers::pi * frequency / sampleRate);
  // The samples between the boundaries either side of the pending one.
  const auto size = std::bit_ceil(static_cast<std::uint64_t>(2 * maxSlot_ + 2));
  try {
    ring_.assign(size, 0.0);
    for (Window& w : windows_) {
      w.length = 0;
      w.weights.assign(static_cast<std::size_t>(maxSlot_) + 1, 0.0);
    }
  } catch (const std::bad_alloc&) {
    ring_.assign(1, 0.0);
    mask_ = 0;
    return false;
  }
  mask_ = size - 1;
  Reset();
  return true;
}

void SlotStateMeter::Reset() noexcept {
  clock_.Reset();
  mixer_ = 1.0;
  fed_ = 0;
  pending_ = false;
  previous_ = centre_ = 0;
}

const SlotStateMeter::Window& SlotStateMeter::WindowFor(int length) noexcept {
  for (const Window& w : windows_) {
    if (w.length == length) return w;
  }
  Window& w = windows_[nextWindow_];
  nextWindow_ = (nextWindow_ + 1) % windows_.size();
  w.length = length;
  for (int o = 0; o <= length; ++o) {
    w.weights[static_cast<std::size_t>(o)] = 0.5 * (1.0 + std::cos(std::numbers::pi * o / length));
  }
  return w;
}

// Over the samples after the previous boundary and before `end`; a steady carrier of
// peak P mixes down to P/2, so the sum is scaled back to the peak.
std::complex<double> SlotStateMeter::StateAt(std::uint64_t end, int left, int right) noexcept {
  // Both windows are read at once; WindowFor may replace an older table, never the
  // one asked for just before, as there are more tables than two.
  const std::vector<double>& l = WindowFor(left).weights;
  const std::vector<double>& r = WindowFor(right).weights;
  std::complex<double> sum = 0.0;
  double weight = 0.0;
  for (std::uint64_t j = previous_ + 1; j <= centre_; ++j) {
    const double h = l[static_cast<std::size_t>(centre_ - j)];
    sum += h * ring_[j & mask_];
    weight += h;
  }
  for (std::uint64_t j = centre_ + 1; j < end; ++j) {
    const double h = r[static_cast<std::size_t>(j - centre_)];
    sum += h * ring_[j & mask_];
    weight += h;
  }
  return weight > 0 ? 2.0 * sum / weight : 0.0;
}

bool SlotStateMeter::Boundary(std::uint64_t next, SlotState& out) noexcept {
  bool ready = false;
  if (pending_) {
    const auto left = static_cast<int>(centre_ - previous_);
    const auto right = static_cast<int>(next - centre_);
    // Slots never outgrow the ring; the check keeps a clock gone wrong inside it.
    if (left <= maxSlot_ && right <= maxSlot_) {
      out = {centre_, StateAt(next, left, right)};
      ready = true;
    }
  }
  previous_ = pending_ ? centre_ : 0;
  centre_ = next;
  pending_ = true;
  return ready;
}

bool SlotStateMeter::Finish(SlotState& out) noexcept {
  if (!pending_) return false;
  pending_ = false;
  const auto left = static_cast<int>(centre_ - previous_);
  if (left > maxSlot_) return false;
  const std::uint64_t end = std::min(centre_ + static_cast<std::uint64_t>(left), fed_);
  out = {centre_, StateAt(end, left, left)};
  return true;
}

}  // namespace tarnvik
