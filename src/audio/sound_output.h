#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/audio_failure.h"
#include "audio/sound_sink.h"

namespace tarnvik {

// Where the output reports an underflow; called on the engine thread, so an
// implementation posts the line and never waits.
class SoundLog {
 public:
  virtual ~SoundLog() = default;
  virtual void UnderflowLine(const char* text) noexcept = 0;
};

inline constexpr const char* kUnderflowText = "ERROR - Output buffers Underflowed";

// The engine's side of the sound path: converts the mix to 16-bit samples, gathers them
// into the sink's blocks of bufferLength samples (the engine's blocks are shorter at the
// higher rates), and turns the sink's underflows into the operator's log line. The sink
// paces it. Engine thread only.
class SoundOutput {
 public:
  SoundOutput(std::unique_ptr<SoundSink> sink, SoundLog* log);
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;
  ~SoundOutput();

  AudioFailure Open(int sampleRate, int bufferLength, int deviceIndex);
  // Converts and queues the samples; with kQueuedBlocks queued the sink sleeps until
  // the card finishes one, the engine's one intended wait. Count when taken (or dropped
  // after an underflow), -1 with failure set.
  int Write(const double* samples, int count) noexcept;
  // Plays out what was accepted, the last block shortened, then releases the sink.
  // Harmless when closed.
  void Close() noexcept;

  bool IsOpen() const noexcept { return open_; }
  // After a Write failed: whether the sink can open again; opening it, the card playing
  // silence; and playing on, what the sink had not played first (see SoundSink::Reopen).
  // Reopen is not real-time: it may allocate the block and take seconds, as Open does.
  bool CanReopen() const noexcept { return sink_ && sink_->CanReopen() && reopenable_; }
  AudioFailure Reopen(int deviceIndex);
  AudioFailure Resume() noexcept;

  AudioFailure failure = AudioFailure::kNone;

 private:
  // real-time: converts into the block up to its end; returns the samples taken.
  int Fill(const double* samples, int count) noexcept;
  // Hands the block to the sink; false (closed, with failure set) when it failed.
  bool WriteBlock() noexcept;

  std::unique_ptr<SoundSink> sink_;
  SoundLog* log_;
  bool sinkOpen_ = false;
  bool open_ = false;
  std::vector<std::int16_t> block_;
  std::size_t blockLength_ = 0;
  bool reopenable_ = false;  // closed after a Write failed, with its block in the sink
  int fill_ = 0;
  std::uint64_t underflowsSeen_ = 0;
};

// One sample as the card takes it: truncated toward zero, held within 16 bits.
std::int16_t ToPcm16(double value) noexcept;

}  // namespace tarnvik
