/*
 * Carries events from one posting thread to one draining thread through a fixed ring, without a
 * lock. Each event method packs its arguments into a small record for Post, and Drain unpacks the
 * records in order into calls on the sink. The head counter is advanced only by Post and the tail
 * only by Drain, so a second poster or a second drainer at the same time would break the ring.
 * Texts travel as bare pointers and must still be valid when they are drained.
 */
#include "engine/engine_outbox.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace tarnvik {

// The ring gets its full size here, so Post never allocates. The descriptor is non-blocking, so
// neither the write in Post nor the read in Drain can wait. If eventfd fails, wakeFd_ is -1 and
// both are skipped.
EngineOutbox::EngineOutbox() : ring_(kCapacity) { wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

EngineOutbox::~EngineOutbox() {
  if (wakeFd_ >= 0) close(wakeFd_);
}

void EngineOutbox::Post(const Event& event) noexcept {
  const std::uint64_t head = head_.load(std::memory_order_relaxed);
  // The counters run on and only the index wraps: head 65541 and tail 5 differ by 65536, a full
  // ring, and both mean slot 5. The new event is then dropped and counted, the waiting ones stay.
  // The acquire makes sure Drain has finished copying a slot before it is written again.
  if (head - tail_.load(std::memory_order_acquire) >= kCapacity) {
    lost_.fetch_add(1);
    return;
  }
  ring_[head % kCapacity] = event;
  // The release comes after the slot is filled, so a drainer that sees the new head also sees the
  // whole event.
  head_.store(head + 1, std::memory_order_release);
  // Only the first event after a Drain cleared the flag writes the descriptor; three posts in a
  // row cost one system call.
  if (!wakePending_.exchange(true) && wakeFd_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(wakeFd_, &one, sizeof one);
  }
}

void EngineOutbox::TxOnChanged(int channel, bool on) noexcept { Post({Kind::kTxOn, channel, on, nullptr, 0}); }
void EngineOutbox::StatusChanged(int channel, int status) noexcept {
  Post({Kind::kStatus, channel, status, nullptr, 0});
}
void EngineOutbox::CharacterSent(int channel, std::uint8_t c, std::uint64_t entry) noexcept {
  Post({Kind::kCharacter, channel, c, nullptr, entry});
}
void EngineOutbox::LogLine(const char* text) noexcept { Post({Kind::kLog, 0, 0, text, 0}); }
void EngineOutbox::MessageBox(const char* text, Icon icon) noexcept {
  Post({Kind::kMessage, 0, static_cast<int>(icon), text, 0});
}
void EngineOutbox::CardFieldEnabled(bool enabled) noexcept { Post({Kind::kCard, 0, enabled, nullptr, 0}); }
void EngineOutbox::OutputClipped(int peak) noexcept { Post({Kind::kClipped, 0, peak, nullptr, 0}); }
void EngineOutbox::MonitorBlockReady() noexcept { Post({Kind::kMonitor, 0, 0, nullptr, 0}); }
// The channel field carries on here, as it carries the number of tries in CardRetried and
// CardBack; the matching cases in Drain must read it back the same way.
void EngineOutbox::TransmitterKeyed(bool on, bool ok) noexcept { Post({Kind::kKeyed, on, ok, nullptr, 0}); }
void EngineOutbox::ChannelsReady() noexcept { Post({Kind::kReady, 0, 0, nullptr, 0}); }
void EngineOutbox::QueueLow(int channel) noexcept { Post({Kind::kQueueLow, channel, 0, nullptr, 0}); }
void EngineOutbox::RsidWaited(int channel, int seconds) noexcept {
  Post({Kind::kRsidWaited, channel, seconds, nullptr, 0});
}
void EngineOutbox::RsidSent(int channel) noexcept { Post({Kind::kRsidSent, channel, 0, nullptr, 0}); }
void EngineOutbox::UnderflowLine(const char* text) noexcept { Post({Kind::kUnderflow, 0, 0, text, 0}); }
void EngineOutbox::Unlocked(int channel) noexcept { Post({Kind::kUnlocked, channel, 0, nullptr, 0}); }
void EngineOutbox::CardLost(const char* failure) noexcept { Post({Kind::kCardLost, 0, 0, failure, 0}); }
void EngineOutbox::CardRetried(int tries, const char* why, int nextMs) noexcept {
  Post({Kind::kCardRetried, tries, nextMs, why, 0});
}
void EngineOutbox::CardBack(int tries, int device) noexcept { Post({Kind::kCardBack, tries, device, nullptr, 0}); }
void EngineOutbox::EngineEnded() noexcept { Post({Kind::kEnded, 0, 0, nullptr, 0}); }

std::size_t EngineOutbox::Drain(EngineEvents& sink) {
  // The descriptor is emptied before the flag is cleared, and the flag before the ring
  // is read: an event posted after the flag was cleared writes the descriptor again, and
  // one posted before it is in the ring by then. The other order could swallow the
  // wake of an event still to come, which then waited for the next explicit Drain.
  if (wakeFd_ >= 0) {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read_ = read(wakeFd_, &count, sizeof count);
  }
  wakePending_.store(false);
  std::size_t drained = 0;
  for (;;) {
    const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return drained;
    // The event is copied before tail moves on, since Post may fill the slot again from then on.
    const Event e = ring_[tail % kCapacity];
    tail_.store(tail + 1, std::memory_order_release);
    ++drained;
    switch (e.kind) {
      case Kind::kTxOn: sink.TxOnChanged(e.channel, e.value != 0); break;
      case Kind::kStatus: sink.StatusChanged(e.channel, e.value); break;
      case Kind::kCharacter: sink.CharacterSent(e.channel, static_cast<std::uint8_t>(e.value), e.entry); break;
      case Kind::kLog: sink.LogLine(e.text); break;
      case Kind::kMessage: sink.MessageBox(e.text, static_cast<Icon>(e.value)); break;
      case Kind::kCard: sink.CardFieldEnabled(e.value != 0); break;
      case Kind::kClipped: sink.OutputClipped(e.value); break;
      case Kind::kMonitor: sink.MonitorBlockReady(); break;
      case Kind::kKeyed: sink.TransmitterKeyed(e.channel != 0, e.value != 0); break;
      case Kind::kReady: sink.ChannelsReady(); break;
      case Kind::kQueueLow: sink.QueueLow(e.channel); break;
      case Kind::kRsidWaited: sink.RsidWaited(e.channel, e.value); break;
      case Kind::kUnlocked: sink.Unlocked(e.channel); break;
      case Kind::kCardLost: sink.CardLost(e.text); break;
      case Kind::kCardRetried: sink.CardRetried(e.channel, e.text, e.value); break;
      case Kind::kCardBack: sink.CardBack(e.channel, e.value); break;
      case Kind::kEnded: sink.EngineEnded(); break;
      case Kind::kRsidSent: sink.RsidSent(e.channel); break;
      // One record makes both calls, so the line and the count are lost or delivered together,
      // with no other event between them.
      case Kind::kUnderflow:
        sink.LogLine(e.text);
        sink.OutputUnderflowed();
        break;
    }
  }
}

}  // namespace tarnvik
