#pragma once

#include <array>
#include <memory>

#include "channel/channel_control.h"
#include "signal/channel_values.h"

namespace tarnvik {

// The station's sixteen channels, indexed 0..15. Window thread.
class Channels {
 public:
  explicit Channels(const ChannelControl::LogFunction& log);

  ChannelControl& operator[](int channel) { return *channels_[channel]; }
  const ChannelControl& operator[](int channel) const { return *channels_[channel]; }
  static bool Valid(int channel) { return channel >= 0 && channel < kChannelCount; }

  // The engine's channels, each with its own run (mode); or one run for all.
  void Attach(ChannelSource* engine, const std::array<ChannelRun, kChannelCount>& runs);
  void Attach(ChannelSource* engine, const ChannelRun& run);
  void Detach();
  // Every channel's backlog moved on as far as it fits (the renderer, at fixed points).
  void FeedAll();
  // The record of the air's claims, for every channel.
  void SetClaims(const ChannelControl::ClaimFunction& claims);

 private:
  std::unique_ptr<ChannelControl> channels_[kChannelCount];
};

}  // namespace tarnvik
