#pragma once

#include <QString>
#include <functional>

#include "engine/engine_events.h"

namespace tarnvik {

class OperatorLog;
class StationModel;

// The engine's events on the window thread, applied to the station model and the log.
class StationEvents : public EngineEvents {
 public:
  using MessageBoxFunction = std::function<void(const QString& text, bool error)>;
  using EchoFunction = std::function<void(int channel, std::uint8_t character, std::uint64_t entry)>;

  StationEvents(StationModel& model, OperatorLog& log) : model_(model), log_(log) {}

  void SetMessageBox(MessageBoxFunction box) { box_ = std::move(box); }
  // The transmit echo, for whoever shows it (the remote users, the web console).
  void SetEcho(EchoFunction echo) { echo_ = std::move(echo); }
  // The key line's results.
  void SetKeyed(std::function<void(bool on, bool ok)> keyed) { keyed_ = std::move(keyed); }
  // The engine has set up the channels of the run.
  void SetChannelsReady(std::function<void()> ready) { ready_ = std::move(ready); }
  // The engine's last event of a run.
  void SetEnded(std::function<void()> ended) { ended_ = std::move(ended); }
  // A channel's ring ran low while its backlog waits.
  void SetQueueLow(std::function<void(int channel)> low) { queueLow_ = std::move(low); }
  // A channel's TX ON, once the model shows it.
  void SetTxOn(std::function<void(int channel, bool on)> txOn) { txOn_ = std::move(txOn); }
  // The card that failed while running: lost, tried again, back.
  struct CardHandlers {
    std::function<void(const char* failure)> lost;
    std::function<void(int tries, const char* why, int nextMs)> retried;
    std::function<void(int tries, int device)> back;
  };
  void SetCard(CardHandlers card) { card_ = std::move(card); }

  void TxOnChanged(int channel, bool on) noexcept override;
  void StatusChanged(int channel, int status) noexcept override;
  void CharacterSent(int channel, std::uint8_t character, std::uint64_t entry) noexcept override;
  void Unlocked(int channel) noexcept override;
  void LogLine(const char* text) noexcept override;
  void MessageBox(const char* text, Icon icon) noexcept override;
  void CardFieldEnabled(bool enabled) noexcept override;
  void OutputClipped(int peak) noexcept override;
  void RsidWaited(int channel, int seconds) noexcept override;
  void RsidSent(int channel) noexcept override;
  void OutputUnderflowed() noexcept override;
  void TransmitterKeyed(bool on, bool ok) noexcept override {
    if (keyed_) keyed_(on, ok);
  }
  void QueueLow(int channel) noexcept override {
    if (queueLow_) queueLow_(channel);
  }
  void ChannelsReady() noexcept override {
    if (ready_) ready_();
  }
  void EngineEnded() noexcept override {
    if (ended_) ended_();
  }
  void CardLost(const char* failure) noexcept override {
    if (card_.lost) card_.lost(failure);
  }
  void CardRetried(int tries, const char* why, int nextMs) noexcept override {
    if (card_.retried) card_.retried(tries, why, nextMs);
  }
  void CardBack(int tries, int device) noexcept override {
    if (card_.back) card_.back(tries, device);
  }

 private:
  StationModel& model_;
  OperatorLog& log_;
  MessageBoxFunction box_;
  EchoFunction echo_;
  std::function<void(bool, bool)> keyed_;
  std::function<void()> ready_;
  std::function<void()> ended_;
  std::function<void(int)> queueLow_;
  std::function<void(int, bool)> txOn_;
  CardHandlers card_;
};

}  // namespace tarnvik
