#include "engine/block_loop.h"

#include <algorithm>
#include <new>

#include "signal/channel_state.h"
#include "signal/vector_clones.h"

namespace tarnvik {
namespace {

// Sums channel by channel in stretches that stay in the first-level cache; the
// additions keep the order of one long expression, channel 0 first.
constexpr int kMixStretch = 512;

// real-time
TARNVIK_VECTOR_CLONES void AddStretch(const double* in, double* out) noexcept {
  for (int i = 0; i < kMixStretch; ++i) out[i] += in[i];
}

}  // namespace

BlockLoop::~BlockLoop() { ReleaseBuffers(); }

bool BlockLoop::AllocateBuffers(const std::function<bool(int channel)>& deny) {
  for (int j = 0; j < kChannelCount; ++j) {
    const bool denied = deny && deny(j);
    buffers_[j] = denied ? nullptr : new (std::nothrow) double[kChannelBufferSamples];
    if (!buffers_[j]) {
      ReleaseBuffers();
      return false;
    }
  }
  return true;
}

void BlockLoop::CreateChannels(const EngineConfig& config, ChannelEvents* events) {
  config_ = config;
  noise_ = std::make_unique<CGenerators>();
  const int rate = config.sampleRate;
  schedule_.Allocate(rate);
  std::uint32_t offset = 0;  // adds the spacing once per channel, wrapping as 32 bits do
  for (int j = 0; j < kChannelCount; ++j) {
    offsets_[j] = static_cast<std::int32_t>(offset);
    channels_[j] = std::make_unique<CPSKGen>(events);
    CPSKGen& g = *channels_[j];
    g.SetChannel(j, offsets_[j]);
    g.SetHomeMode(config.homeMode);
    g.ShareClock(&schedule_);
    g.SetPhaseOffset(CarrierPhaseOffset(j, config.alignedPhases));
    g.Init(rate, Frequency(j), MODE_SILENT);
    ChannelStatus[j].store(STATUS_OFF);
    GLB_locked[j].store(0);
    offset += static_cast<std::uint32_t>(config.channelSpacing);
  }
  for (double* buffer : buffers_) {
    if (buffer) std::fill(buffer, buffer + kBlockSamples, 0.0);
  }
}

double BlockLoop::Frequency(int j) const noexcept {
  return static_cast<double>(config_.baseFrequency) + offsets_[j];
}

void BlockLoop::UpdateChannel(int j) noexcept {
  channels_[j]->Update(config_.sampleRate, Frequency(j), config_.driftRate, config_.driftRange,
                       config_.epochValue);
}

void BlockLoop::RenderBlock(std::span<double, kBlockSamples> mix) noexcept {
  std::fill(mix.begin(), mix.end(), 0.0);
  for (int j = 0; j < kChannelCount; ++j) {
    UpdateChannel(j);
    channels_[j]->Generate(buffers_[j], kBlockSamples, config_.sideToneAmplitude);
  }
  Mix(mix.data());
  noise_->AddNoise(kBlockSamples, mix.data(), config_.signalGain, config_.noiseAmplitude, config_.noiseFiltered);
}

void BlockLoop::Mix(double* mix) noexcept {
  // real-time
  for (int start = 0; start < kBlockSamples; start += kMixStretch) {
    for (const double* buffer : buffers_) AddStretch(buffer + start, mix + start);
  }
}

void BlockLoop::ReleaseBuffers() noexcept {
  noise_.reset();
  for (double*& buffer : buffers_) {
    delete[] buffer;
    buffer = nullptr;
  }
}

}  // namespace tarnvik
