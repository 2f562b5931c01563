#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "audio/sound_output.h"
#include "engine/engine_events.h"

namespace tarnvik {

// The engine thread's post box to the window thread. The engine (and the sound
// output under it) post events here without waiting or allocating; the window thread
// drains them in the order posted into the station's own EngineEvents. A descriptor
// becomes readable when something waits, so an event loop can watch it.
class EngineOutbox : public EngineEvents, public SoundLog {
 public:
  static constexpr std::size_t kCapacity = 1 << 16;

  EngineOutbox();
  ~EngineOutbox() override;
  EngineOutbox(const EngineOutbox&) = delete;
  EngineOutbox& operator=(const EngineOutbox&) = delete;

  // Engine thread (real-time: no allocation, no waiting).
  void TxOnChanged(int channel, bool on) noexcept override;
  void StatusChanged(int channel, int status) noexcept override;
  void CharacterSent(int channel, std::uint8_t character, std::uint64_t entry) noexcept override;
  void LogLine(const char* text) noexcept override;
  void MessageBox(const char* text, Icon icon) noexcept override;
  void CardFieldEnabled(bool enabled) noexcept override;
  void OutputClipped(int peak) noexcept override;
  void MonitorBlockReady() noexcept override;
  void TransmitterKeyed(bool on, bool ok) noexcept override;
  void ChannelsReady() noexcept override;
  void QueueLow(int channel) noexcept override;
  void RsidWaited(int channel, int seconds) noexcept override;
  void RsidSent(int channel) noexcept override;
  void Unlocked(int channel) noexcept override;
  void CardLost(const char* failure) noexcept override;
  void CardRetried(int tries, const char* why, int nextMs) noexcept override;
  void CardBack(int tries, int device) noexcept override;
  void EngineEnded() noexcept override;
  // The line, then the count.
  void UnderflowLine(const char* text) noexcept override;

  // Window thread: hands every waiting event to sink; returns how many.
  std::size_t Drain(EngineEvents& sink);
  // Events lost because the window thread did not drain for a long time.
  std::uint64_t Lost() const noexcept { return lost_.load(); }
  // Readable while events wait; -1 when the system gave none (poll Drain then).
  int WakeDescriptor() const noexcept { return wakeFd_; }

 private:
  enum class Kind : std::uint8_t {
    kTxOn, kStatus, kCharacter, kLog, kMessage, kCard, kClipped, kMonitor, kKeyed, kReady, kQueueLow, kRsidWaited,
    kUnlocked, kCardLost, kCardRetried, kCardBack, kEnded, kRsidSent, kUnderflow
  };
  struct Event {
    Kind kind;
    int channel;
    int value;
    const char* text;
    std::uint64_t entry;  // a character's queue entry number
  };

  void Post(const Event& event) noexcept;

  std::vector<Event> ring_;
  alignas(64) std::atomic<std::uint64_t> head_{0};  // next to write (engine thread)
  alignas(64) std::atomic<std::uint64_t> tail_{0};  // next to read (window thread)
  std::atomic<bool> wakePending_{false};
  std::atomic<std::uint64_t> lost_{0};
  int wakeFd_ = -1;
};

}  // namespace tarnvik
