#pragma once

#include <array>
#include <cstdint>

#include "ita2.h"

namespace tarnvik {

// RTTY 45.45 Bd timing in samples at 8000 Hz: a start bit (space), five data bits with
// the least significant first (1 = mark), a stop of 1.5 bits (mark).
inline constexpr int kRttyBitSamples8k = 176;
inline constexpr int kRttyStopSamples8k = 264;
inline constexpr int kRttyCharacterSamples8k = 6 * kRttyBitSamples8k + kRttyStopSamples8k;
// Steady mark before the first character: a shaped signal rising out of silence made the
// common receiver print one junk character first, and this much mark stopped it.
inline constexpr int kRttyLeadInSamples8k = 1200;
// The keying falls silent for this long at the end, for the shaped envelopes to decay.
inline constexpr int kRttyTailSamples8k = 6 * kRttyBitSamples8k;

enum class RttyKey : std::uint8_t { kMark, kSpace, kOff };

// A stretch of keying: the key held for `samples8k` samples at 8000 Hz.
struct RttyStretch {
  RttyKey key = RttyKey::kOff;
  int samples8k = 0;
};

// One passage of RTTY as a source of keying stretches: steady mark, LTRS LTRS, the text
// in ITA2 (ita2.h), CR LF, silence. Allocates nothing. The modulator calls Next() at the
// end of every stretch; whenever WantsInput() says so it first gives a byte of text, an
// idle LTRS, or the end.
class RttyPassage {
 public:
  // real-time: a new passage, lead-in and LTRS LTRS first.
  void Start() noexcept;
  // real-time: no code waits and the passage has not been ended.
  bool WantsInput() const noexcept;
  // real-time: a byte of text; what went out for the echo, or -1 when ITA2 has no
  // place for it (or, nothing taken, when the passage has ended or codes still wait
  // beyond a character's).
  int PutByte(std::uint8_t byte) noexcept;
  // real-time: nothing to send yet; an LTRS, which prints nothing and keeps the
  // receiver in step.
  void PutIdle() noexcept;
  // real-time: the text is over; CR LF and the silent tail follow.
  void PutEnd() noexcept;
  // Everything sent; Next() gives nothing more.
  bool Done() const noexcept;
  // real-time: the next stretch; {kOff, 0} once done.
  RttyStretch Next() noexcept;

 private:
  void Queue(std::uint8_t code) noexcept;

  Ita2Encoder encoder_;
  std::array<std::uint8_t, 8> codes_{};  // a ring of codes waiting
  int first_ = 0;
  int count_ = 0;
  int bit_ = 0;  // of the code going out: 0 the start bit, 1..5 data, 6 the stop
  bool leadIn_ = false;
  bool ending_ = false;
  bool tail_ = false;
  bool done_ = true;
};

}  // namespace tarnvik
