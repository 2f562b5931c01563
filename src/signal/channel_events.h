#pragma once

#include <cstdint>

namespace tarnvik {

// What a channel tells the rest of the station when the engine takes a control code
// or a character out of its queue. Called on the engine thread: an implementation
// posts to the window thread and never waits for it.
class ChannelEvents {
 public:
  virtual ~ChannelEvents() = default;

  virtual void TxOnChanged(int channel, bool on) noexcept = 0;
  virtual void StatusChanged(int channel, int status) noexcept = 0;
  // Every character taken from the queue, with its entry number (ChannelQueue::Taken
  // right after it): the receiver decides whether a remote user is logged in to see it,
  // and the air record whose transmission it belongs to.
  virtual void CharacterSent(int channel, std::uint8_t character, std::uint64_t entry) noexcept = 0;
  // The ring has drained below its low-water mark after a producer asked to hear of
  // it: room for what waits in the channel's backlog.
  virtual void QueueLow(int /*channel*/) noexcept {}
  // The engine is past a file or identification the channel was busy with (its lock is free).
  virtual void Unlocked(int /*channel*/) noexcept {}
  // A channel's RSID went out only after waiting this long for the station's turn.
  virtual void RsidWaited(int /*channel*/, int /*seconds*/) noexcept {}
  // A channel's RSID burst has begun: its first tone is on the air.
  virtual void RsidSent(int /*channel*/) noexcept {}
};

}  // namespace tarnvik
