/*
 * Passes each station-wide operation on to the channel controls one after another, in index order
 * from 0 upwards.
 */
#include "channel/channels.h"

namespace tarnvik {

// Fills every slot, and nothing in the class empties one again, so operator[] dereferences without
// a null test. Callers still have to keep the index within Valid.
Channels::Channels(const ChannelControl::LogFunction& log) {
  for (int c = 0; c < kChannelCount; ++c) channels_[c] = std::make_unique<ChannelControl>(c, log);
}

void Channels::Attach(ChannelSource* engine, const std::array<ChannelRun, kChannelCount>& runs) {
  for (int c = 0; c < kChannelCount; ++c) channels_[c]->Attach(engine, runs[c]);
}

void Channels::Attach(ChannelSource* engine, const ChannelRun& run) {
  for (auto& channel : channels_) channel->Attach(engine, run);
}

void Channels::Detach() {
  for (auto& channel : channels_) channel->Detach();
}

void Channels::SetClaims(const ChannelControl::ClaimFunction& claims) {
  for (auto& channel : channels_) channel->SetClaims(claims);
}

void Channels::FeedAll() {
  for (auto& channel : channels_) channel->Feed();
}

}  // namespace tarnvik
