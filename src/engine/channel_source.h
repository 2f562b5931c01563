#pragma once

namespace tarnvik {

class SignalChannel;

// Where the channel layer finds a channel's generator: the running engine, or a test's
// own generators. Null while the channel is not set up.
class ChannelSource {
 public:
  virtual ~ChannelSource() = default;
  virtual SignalChannel* Channel(int j) const noexcept = 0;
  // Window thread: channel j moves to a new tone from the next block on (a plan changed
  // during the run). Sources without an engine keep their tones.
  virtual void SetChannelFrequency(int /*j*/, double /*hz*/) noexcept {}
};

}  // namespace tarnvik
