#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>

#include "engine/engine_config.h"
#include "signal/channel_events.h"
#include "signal/noise.h"
#include "signal/signal_channel.h"
#include "signal/rsid.h"
#include "signal/table_oscillator.h"

namespace tarnvik {

inline constexpr int kBlockSamples = 8192;
inline constexpr std::size_t kChannelBufferSamples = 65536;

// The body of the engine's loop as a piece of its own: sixteen channels on their
// frequency plan, each rendered into its buffer, summed in channel order, scaled and
// given their noise, one block at a time. The engine thread, the renderer, the tests
// and the benchmarks all run this same piece. Used on one thread.
class BlockLoop {
 public:
  BlockLoop() = default;
  BlockLoop(const BlockLoop&) = delete;
  BlockLoop& operator=(const BlockLoop&) = delete;
  ~BlockLoop();

  // The channel buffers, channel 0 first; false at the first that cannot be had (those
  // already allocated are freed). deny: tests make a channel's allocation fail.
  bool AllocateBuffers(const std::function<bool(int channel)>& deny = {});
  // The noise stage and the sixteen channels, silent, on the plan of config.
  void CreateChannels(const EngineConfig& config, ChannelEvents* events);
  // Both at once, for a loop run outside the engine (tests, benchmarks).
  bool Prepare(const EngineConfig& config, ChannelEvents* events = nullptr) {
    if (!AllocateBuffers()) return false;
    CreateChannels(config, events);
    return true;
  }

  SignalChannel& Channel(int j) noexcept { return *channels_[j]; }
  double Frequency(int j) const noexcept;

  // real-time: the drive for the next blocks; only a change costs anything.
  void SetDrive(double db) noexcept;
  // real-time: channel j's tone from the next Update on.
  void SetFrequency(int j, double hz) noexcept { config_.channels[j].frequency = hz; }

  // real-time: Update with this run's plan, as before every block.
  void UpdateChannel(int j) noexcept;
  // real-time: one block of the mix (kBlockSamples) in 16-bit units, not yet saturated.
  void RenderBlock(std::span<double, kBlockSamples> mix) noexcept;

  // Frees the buffers and the noise stage; the channels stay until the loop goes, as a
  // producer may still hold one.
  void ReleaseBuffers() noexcept;

 private:
  void Mix(double* mix) noexcept;

  EngineConfig config_;
  double* buffers_[kChannelCount] = {};
  std::unique_ptr<NoiseStage> noise_;
  SubStepSchedule schedule_;
  RsidTurns rsidTurns_;  // one burst at a time across the station
  double gains_[kChannelCount] = {};  // each channel's level as a factor
  bool lit_[kChannelCount] = {};      // the channel's buffer holds this block (it was not off throughout)
  double drive_ = 1.0;
  double driveDb_ = 0.0;
  std::unique_ptr<SignalChannel> channels_[kChannelCount];
};

}  // namespace tarnvik
