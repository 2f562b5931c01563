/*
 * Turns the engine's double samples into fixed-size 16-bit blocks and hands each full one to the
 * sink, whose blocking Write sets the pace. Samples gather in block_ up to fill_, so a call to
 * Write may queue no block or several. A failed sink Write closes the output but leaves it
 * reopenable; Reopen and then Resume bring it back. Between those two sinkOpen_ is true while
 * open_ is still false, so Write refuses samples.
 */
#include "audio/sound_output.h"

#include <algorithm>
#include <new>
#include <span>

namespace tarnvik {

SoundOutput::SoundOutput(std::unique_ptr<SoundSink> sink, SoundLog* log) : sink_(std::move(sink)), log_(log) {}

SoundOutput::~SoundOutput() { Close(); }

AudioFailure SoundOutput::Open(int sampleRate, int bufferLength, int deviceIndex) {
  // Comes before failure is cleared, since Close plays out the previous run only if that is still
  // kNone.
  Close();
  failure = AudioFailure::kNone;
  fill_ = 0;
  reopenable_ = false;
  if (!sink_) return failure = AudioFailure::kNoDriver;
  // At least 1, because with an empty block Fill would take nothing and the loop in Write would
  // never advance.
  blockLength_ = static_cast<std::size_t>(std::max(bufferLength, 1));
  try {
    block_.assign(blockLength_, 0);
  } catch (const std::bad_alloc&) {
    return failure = AudioFailure::kOutOfMemory;
  }
  if (const AudioFailure f = sink_->Open(deviceIndex, sampleRate, static_cast<int>(block_.size()));
      f != AudioFailure::kNone) {
    std::vector<std::int16_t>().swap(block_);
    return failure = f;
  }
  sinkOpen_ = true;
  underflowsSeen_ = sink_->Underflows();
  open_ = true;
  return AudioFailure::kNone;
}

// Leaves failure set until Resume, so a Close in between drops the queued blocks instead of
// draining them.
AudioFailure SoundOutput::Reopen(int deviceIndex) {
  if (sinkOpen_) return AudioFailure::kDeviceInUse;
  if (!CanReopen()) return AudioFailure::kNotSupported;
  if (block_.size() != blockLength_) {
    try {
      block_.assign(blockLength_, 0);
    } catch (const std::bad_alloc&) {
      return AudioFailure::kOutOfMemory;
    }
  }
  if (const AudioFailure f = sink_->Reopen(deviceIndex); f != AudioFailure::kNone) return f;
  sinkOpen_ = true;
  return AudioFailure::kNone;
}

AudioFailure SoundOutput::Resume() noexcept {
  if (!sinkOpen_ || open_) return AudioFailure::kNotOpen;
  if (const AudioFailure f = sink_->Resume(); f != AudioFailure::kNone) {
    // The sink has let the device go again, its blocks kept.
    sinkOpen_ = false;
    return f;
  }
  reopenable_ = false;
  failure = AudioFailure::kNone;
  fill_ = 0;
  // Takes the current count as the baseline, or underflows from before would cost the first new
  // block.
  underflowsSeen_ = sink_->Underflows();
  open_ = true;
  return AudioFailure::kNone;
}

int SoundOutput::Write(const double* samples, int count) noexcept {
  if (!open_) {
    failure = AudioFailure::kNotOpen;
    return -1;
  }
  if (const std::uint64_t underflows = sink_->Underflows(); underflows != underflowsSeen_) {
    // One line however long the card ran dry; this block is dropped so the engine
    // catches up with the card.
    underflowsSeen_ = underflows;
    if (log_) log_->UnderflowLine(kUnderflowText);
    failure = AudioFailure::kNone;
    return count;
  }
  // With a block of 512 and 300 already gathered, 300 more samples go in as 212, which completes
  // and queues the block, then 88 that start the next.
  for (int done = 0; done < count;) {
    done += Fill(samples + done, count - done);
    if (fill_ == static_cast<int>(block_.size()) && !WriteBlock()) return -1;
  }
  return count;
}

int SoundOutput::Fill(const double* samples, int count) noexcept {
  const int n = std::min(static_cast<int>(block_.size()) - fill_, count);
  std::int16_t* out = block_.data() + fill_;
  for (int i = 0; i < n; ++i) out[i] = ToPcm16(samples[i]);
  fill_ += n;
  return n;
}

bool SoundOutput::WriteBlock() noexcept {
  const AudioFailure f = sink_->Write(std::span<const std::int16_t>(block_.data(), static_cast<std::size_t>(fill_)));
  fill_ = 0;
  if (f == AudioFailure::kNone) return true;
  // Set before Close, which then skips the drain and does not wait on a sink that has just failed.
  failure = f;
  Close();
  reopenable_ = true;
  return false;
}

void SoundOutput::Close() noexcept {
  open_ = false;
  if (!sinkOpen_) return;
  sinkOpen_ = false;
  if (failure == AudioFailure::kNone && fill_ > 0) {
    const AudioFailure f = sink_->Write(std::span<const std::int16_t>(block_.data(), static_cast<std::size_t>(fill_)));
    if (f != AudioFailure::kNone) failure = f;
  }
  fill_ = 0;
  if (failure == AudioFailure::kNone) failure = sink_->Drain();
  sink_->Close();
  std::vector<std::int16_t>().swap(block_);
}

std::int16_t ToPcm16(double value) noexcept {
  // Saturate: sixteen carriers in phase pass full scale, and a wrapped sample splatters
  // across the band. NaN cannot come out of the chain; it maps to 0 all the same.
  if (!(value == value)) return 0;
  // Both limits are tested before the cast, as converting a double outside the 16-bit range is
  // undefined: 40000.0 gives 32767, -1.9 gives -1.
  if (value >= 32767.0) return 32767;
  if (value <= -32768.0) return -32768;
  return static_cast<std::int16_t>(value);
}

}  // namespace tarnvik
