#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace tarnvik {

// SIGINT and SIGTERM, delivered to the event loop: the station stops as if Stop were
// pressed (the queued audio plays out, the transmitter is unkeyed) before the program
// ends. While an object lives the signals no longer kill the program; its destructor
// gives them back their default action. One at a time.
class StopSignals : public QObject {
  Q_OBJECT
 public:
  explicit StopSignals(std::function<void()> onSignal, QObject* parent = nullptr);
  ~StopSignals() override;
  // False when the system gave no socket pair: the signals keep their default action.
  bool Armed() const { return notifier_ != nullptr; }

 private:
  std::function<void()> onSignal_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tarnvik
