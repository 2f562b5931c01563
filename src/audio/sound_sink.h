#pragma once

#include <chrono>
#include <cstdint>
#include <span>

#include "audio/audio_failure.h"

namespace tarnvik {

// Blocks that wait to play while the engine works on the next: the engine runs this far
// ahead of the card and no further.
inline constexpr int kQueuedBlocks = 3;
// How long a Write may wait for the card to finish a block before the card counts as stalled.
inline constexpr std::chrono::milliseconds kBlockWait{2000};

// Where the engine's sound goes: 16-bit mono blocks, played in the order written.
// Open, Write, Drain and Close come from one thread (the engine's).
class SoundSink {
 public:
  virtual ~SoundSink() = default;

  // device: -1 the default output, 0.. a device number. Blocks hold at most blockSamples.
  virtual AudioFailure Open(int device, int sampleRate, int blockSamples) = 0;
  // Queues a copy of the block, then returns once fewer than kQueuedBlocks wait to play:
  // the engine's pacing. Playing starts with the second block, so the first cannot run
  // dry at once. kTimedOut when no block finished within kBlockWait.
  virtual AudioFailure Write(std::span<const std::int16_t> block) noexcept = 0;
  // Returns once every queued block has played (starting play if it had not), or with
  // kTimedOut once a block took longer than kBlockWait.
  virtual AudioFailure Drain() noexcept = 0;
  // Plays out what is queued, unless a Write or Drain failed, then releases the output.
  // Harmless when not open.
  virtual void Close() noexcept = 0;
  // Any thread: how often the output ran dry (played all it had) since Open.
  virtual std::uint64_t Underflows() const noexcept = 0;

  // A card can go away while it plays (unplugged, its sound server restarted) and come
  // back. After a Write failed and Close let the device go, Reopen opens it again (device
  // as Open takes it, at the same rate) and returns once the card takes samples, playing
  // silence: the blocks it had not played when it failed wait. Resume then plays them,
  // and returns once the card has room for the next block, as a Write would; when it
  // fails, the blocks still wait for the next Reopen. The default is an output that does
  // not come back (a file, the renderer): the run ends instead.
  virtual bool CanReopen() const noexcept { return false; }
  virtual AudioFailure Reopen(int /*device*/) { return AudioFailure::kNotSupported; }
  virtual AudioFailure Resume() noexcept { return AudioFailure::kNotSupported; }
};

}  // namespace tarnvik
