#pragma once

#include "signal/channel_events.h"

namespace tarnvik {

// Everything the engine changes outside itself: the channel events, operator log
// lines, message boxes and the Card field. The engine calls these on its own thread
// through an EngineOutbox, which hands them to the window thread in order.
class EngineEvents : public ChannelEvents {
 public:
  enum class Icon { kNone, kError };

  // The texts are static strings (audio error table, fixed engine texts).
  virtual void LogLine(const char* text) noexcept = 0;
  virtual void MessageBox(const char* text, Icon icon) noexcept = 0;
  virtual void CardFieldEnabled(bool enabled) noexcept = 0;
  // The card ran dry (the underflow's log line comes before it).
  virtual void OutputUnderflowed() noexcept {}
  // The first block of a run that had to saturate, with its peak in 16-bit units.
  virtual void OutputClipped(int /*peak*/) noexcept {}
  // A copy of the mix waits in the monitor tap.
  virtual void MonitorBlockReady() noexcept {}
  // The sixteen channels are set up and take what producers give them: posted once a
  // run, after the first pass has published them and before the first block is written.
  // A run that ends before that (the card failed, Stop during set-up) never posts it.
  virtual void ChannelsReady() noexcept {}
  // The transmitter was keyed (on) or unkeyed; ok false: the key line failed.
  virtual void TransmitterKeyed(bool /*on*/, bool /*ok*/) noexcept {}
  // The card failed while running and the engine waits for it: the transmitter is
  // unkeyed, nothing plays, and the channels stay where they stood. failure: the text
  // of why it failed.
  virtual void CardLost(const char* /*failure*/) noexcept {}
  // The tries-th try to open it again failed, for the reason why; the next comes after
  // nextMs.
  virtual void CardRetried(int /*tries*/, const char* /*why*/, int /*nextMs*/) noexcept {}
  // The card opened again at the tries-th try, as device (-1 the default output), and
  // plays on: first what it had not played, then what the channels send next.
  virtual void CardBack(int /*tries*/, int /*device*/) noexcept {}
  // The engine thread has played out, released everything and is about to return: the
  // last event of a run.
  virtual void EngineEnded() noexcept {}
};

}  // namespace tarnvik
