/*
 * Turns phase steps into bits and bits into characters. BPSK steps map straight to bits, while
 * QPSK steps pass through the Viterbi decoder, whose bits come out late and must be flushed when
 * the carrier drops or the input ends. Each bit keeps the sample of its own step, however late it
 * comes out.
 */
#include "psk_decoder.h"

#include <algorithm>

#include "phase_steps.h"
#include "signal/symbol_sources.h"

namespace tarnvik {

void QpskViterbi::Reset() noexcept {
  metric_.fill(0);
  held_ = 0;
}

int QpskViterbi::Best() const noexcept {
  return static_cast<int>(std::min_element(metric_.begin(), metric_.end()) - metric_.begin());
}

bool QpskViterbi::Step(int step, std::uint64_t sample, bool& bit, std::uint64_t& bitSample) noexcept {
  newest_ = (newest_ + 1) % kDepth;
  std::array<int, kStates> next{};
  std::array<std::uint8_t, kStates>& choice = from_[static_cast<std::size_t>(newest_)];
  for (int state = 0; state < kStates; ++state) {
    int best = -1;
    for (int oldest = 0; oldest < 2; ++oldest) {
      // The three newer bits of the previous state are the upper three of this one; only its
      // oldest bit is open. State 0110 follows 0011 or 1011.
      const int previous = (state >> 1) | (oldest << 3);
      const int code = kQpskCode[(previous << 1 | (state & 1)) & 0x1F];
      // The step that switches the carrier on tells nothing of its phase.
      const int turns = step == kCarrierOnStep ? 0 : (step - code + 4) % 4;
      // Distance goes the short way round the circle: three quarter turns off cost 1, and the most
      // a step can cost is 2.
      const int m = metric_[static_cast<std::size_t>(previous)] + std::min(turns, 4 - turns);
      if (best < 0 || m < best) {
        best = m;
        choice[static_cast<std::size_t>(state)] = static_cast<std::uint8_t>(previous);
      }
    }
    next[static_cast<std::size_t>(state)] = best;
  }
  // Only differences count: held near zero, the metrics never overflow however long
  // the carrier stays up.
  const int floor = *std::min_element(next.begin(), next.end());
  for (int& m : next) m -= floor;
  metric_ = next;
  samples_[static_cast<std::size_t>(newest_)] = sample;
  if (++held_ < kDepth) return false;
  // The oldest step held: traced back from the best state now.
  int state = Best();
  int at = newest_;
  // 31 moves back from the newest step reach the oldest of the 32 held; bit 0 of the state there
  // is that step's own bit.
  for (int back = 0; back < kDepth - 1; ++back) {
    state = from_[static_cast<std::size_t>(at)][static_cast<std::size_t>(state)];
    at = (at + kDepth - 1) % kDepth;
  }
  bit = (state & 1) != 0;
  bitSample = samples_[static_cast<std::size_t>(at)];
  // Leaves 31 steps held, so from the 32nd step of a passage on, each step gives out one bit.
  --held_;
  return true;
}

int QpskViterbi::Flush(std::array<bool, kDepth>& bits, std::array<std::uint64_t, kDepth>& samples) noexcept {
  const int count = held_;
  int state = Best();
  int at = newest_;
  // The trace runs from newest to oldest, so the arrays are filled from the back to come out in
  // order.
  for (int i = count; i-- > 0;) {
    bits[static_cast<std::size_t>(i)] = (state & 1) != 0;
    samples[static_cast<std::size_t>(i)] = samples_[static_cast<std::size_t>(at)];
    state = from_[static_cast<std::size_t>(at)][static_cast<std::size_t>(state)];
    at = (at + kDepth - 1) % kDepth;
  }
  Reset();
  return count;
}

void PskDecoder::Reset() noexcept {
  reader_.Reset();
  viterbi_.Reset();
}

void PskDecoder::Bit(bool one, std::uint64_t sample, ReceivedCharacters& out) noexcept {
  ReceivedCharacter c;
  if (reader_.Bit(one, sample, c)) out.Push(c);
}

void PskDecoder::EndPassage(ReceivedCharacters& out) noexcept {
  std::array<bool, QpskViterbi::kDepth> bits{};
  std::array<std::uint64_t, QpskViterbi::kDepth> samples{};
  const int count = viterbi_.Flush(bits, samples);
  for (int i = 0; i < count; ++i) Bit(bits[static_cast<std::size_t>(i)], samples[static_cast<std::size_t>(i)], out);
  // Only after the flushed bits are read: an earlier reset would cut off a character they
  // complete.
  reader_.Reset();
}

void PskDecoder::Step(int step, std::uint64_t sample, ReceivedCharacters& out) noexcept {
  if (!qpsk_) {
    if (step == 0 || step == 2) {
      Bit(step == 0, sample, out);
    } else {
      // A quarter turn, or the carrier going off or on, is no BPSK bit, so a character begun
      // before it is dropped.
      reader_.Reset();
    }
    return;
  }
  if (step == kCarrierOffStep) {
    EndPassage(out);
    return;
  }
  bool bit = false;
  std::uint64_t bitSample = 0;
  if (viterbi_.Step(step, sample, bit, bitSample)) Bit(bit, bitSample, out);
}

void PskDecoder::Finish(ReceivedCharacters& out) noexcept {
  // BPSK passes its bits on at once; only QPSK has any waiting.
  if (qpsk_) EndPassage(out);
}

}  // namespace tarnvik
