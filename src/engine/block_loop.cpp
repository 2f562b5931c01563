/*
 * Renders one block of audio from all channels into a single mix. AllocateBuffers and
 * CreateChannels must both have run before RenderBlock, which dereferences the channels and the
 * noise stage without checking. Each block then passes through per-channel update and generation,
 * a sum weighted by channel level, noise, and last the overall drive. The configuration is kept as
 * a copy, and later blocks read their frequencies, drift and noise settings from it.
 */
#include "engine/block_loop.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "signal/vector_clones.h"

namespace tarnvik {
namespace {

// Sums channel by channel in stretches that stay in the first-level cache; the
// additions keep the order of one long expression, channel 0 first.
constexpr int kMixStretch = 512;

// real-time
TARNVIK_VECTOR_CLONES void AddStretch(const double* in, double* out) noexcept {
  // Always a full stretch, so kBlockSamples must be a multiple of kMixStretch or the last pass
  // would run beyond the block.
  for (int i = 0; i < kMixStretch; ++i) out[i] += in[i];
}

// real-time: a channel below full level.
TARNVIK_VECTOR_CLONES void AddScaledStretch(const double* in, double gain, double* out) noexcept {
  for (int i = 0; i < kMixStretch; ++i) out[i] += gain * in[i];
}

// Amplitude ratio, hence 20 and not 10: -20 dB gives 0.1, -6 dB about 0.501.
double Factor(double db) { return std::pow(10.0, db / 20.0); }

}  // namespace

BlockLoop::~BlockLoop() { ReleaseBuffers(); }

// All or nothing: the first denied or failed channel frees those before it. An empty deny refuses
// none.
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
  noise_ = std::make_unique<NoiseStage>();
  const int rate = config.sampleRate;
  schedule_.Allocate(rate, RunsFor(kBlockSamples));
  rsidTurns_.Reset(rate);
  driveDb_ = config.driveDb;
  drive_ = config.driveDb == 0.0 ? 1.0 : Factor(config.driveDb);
  for (int j = 0; j < kChannelCount; ++j) {
    const ChannelPlan& plan = config.channels[j];
    gains_[j] = plan.levelDb == 0.0 ? 1.0 : Factor(plan.levelDb);
    channels_[j] = std::make_unique<SignalChannel>(events);
    SignalChannel& g = *channels_[j];
    const double offset = plan.frequency - static_cast<double>(config.baseFrequency);
    // Converting a double outside int's range is undefined, so the offset is clamped first.
    g.SetChannel(j, static_cast<int>(std::clamp(offset, -2147483648.0, 2147483647.0)));
    g.SetHomeMode(plan.mode);
    g.ShareClock(&schedule_);
    g.ShareRsidTurns(&rsidTurns_);
    g.SetPhaseOffset(CarrierPhaseOffset(j, config.alignedPhases));
    g.Init(rate, Frequency(j), MODE_SILENT);
  }
  for (double* buffer : buffers_) {
    if (buffer) std::fill(buffer, buffer + kBlockSamples, 0.0);
  }
}

double BlockLoop::Frequency(int j) const noexcept { return config_.channels[j].frequency; }

void BlockLoop::SetDrive(double db) noexcept {
  if (db == driveDb_) return;
  driveDb_ = db;
  drive_ = db == 0.0 ? 1.0 : Factor(db);
}

void BlockLoop::UpdateChannel(int j) noexcept {
  channels_[j]->Update(config_.sampleRate, Frequency(j), config_.driftRate, config_.driftRange,
                       config_.epochValue);
}

void BlockLoop::RenderBlock(std::span<double, kBlockSamples> mix) noexcept {
  std::fill(mix.begin(), mix.end(), 0.0);
  for (int j = 0; j < kChannelCount; ++j) {
    UpdateChannel(j);
    // The flag from this block tells Mix whether to read the channel's buffer at all.
    lit_[j] = channels_[j]->GenerateUnlessOff(buffers_[j], kBlockSamples, config_.sideToneAmplitude);
  }
  Mix(mix.data());
  noise_->AddNoise(kBlockSamples, mix.data(), config_.signalGain, config_.noiseAmplitude, config_.noiseFiltered);
  // Applied after the noise, so drive scales signal and noise alike and leaves their ratio
  // unchanged.
  if (drive_ != 1.0) {
    for (double& sample : mix) sample *= drive_;
  }
}

void BlockLoop::Mix(double* mix) noexcept {
  // real-time
  for (int start = 0; start < kBlockSamples; start += kMixStretch) {
    // Every channel adds samples 0 to 511 before any adds 512 onwards, so the same piece of the
    // mix stays in cache.
    for (int j = 0; j < kChannelCount; ++j) {
      // A channel that was off throughout is zeros, which change no sum: the mix never
      // holds -0, as it starts from +0.
      if (!lit_[j]) continue;
      // Full level adds the samples as they are: a plan-less station sums exactly as before.
      if (gains_[j] == 1.0) {
        AddStretch(buffers_[j] + start, mix + start);
      } else {
        AddScaledStretch(buffers_[j] + start, gains_[j], mix + start);
      }
    }
  }
}

// Nulling each pointer makes a second call harmless, as when the destructor follows a failed
// AllocateBuffers.
void BlockLoop::ReleaseBuffers() noexcept {
  noise_.reset();
  for (double*& buffer : buffers_) {
    delete[] buffer;
    buffer = nullptr;
  }
}

}  // namespace tarnvik
