#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>

namespace tarnvik {

class EngineThread;
class Station;

// The station under a service manager that waits for it (systemd's Type=notify):
// READY=1 once the first Run has set up the channels, STATUS= with what the station is
// doing, and WATCHDOG=1 at half the watchdog's interval, but only while the engine shows
// progress (it writes blocks, or waits for its card) or no engine runs at all. An
// engine that hangs stops the pings, and the manager restarts the service. The checks
// and pings run on the window thread and read the engine's progress count only.
// Without NOTIFY_SOCKET nothing is sent.
class ServiceNotifier : public QObject {
  Q_OBJECT
 public:
  explicit ServiceNotifier(Station& station, QObject* parent = nullptr);

  // WATCHDOG_USEC as the manager gave it; zero without a watchdog.
  std::chrono::microseconds WatchdogInterval() const { return interval_; }
  // The watchdog's check, as its timer makes it: pings when the engine has moved on since
  // the last check (or none runs). True when it pinged.
  bool CheckEngine();
  // The program is about to end (a signal, the end of --duration).
  void Stopping();
  // What STATUS= says now.
  QString StatusText() const;

 private:
  void SendStatus();
  void Notify(const QByteArray& state);

  Station& station_;
  QTimer watchdog_;
  std::chrono::microseconds interval_{0};
  const EngineThread* engineSeen_ = nullptr;
  std::uint64_t progressSeen_ = 0;
  bool ready_ = false;
  bool failed_ = false;  // a notification could not be sent: said once
  QString statusSent_;
};

}  // namespace tarnvik
