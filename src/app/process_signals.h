#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>
#include <vector>

namespace tarnvik {

// The signals that would end the program, delivered to the event loop through a
// self-pipe (the handler only writes the signal's number to it):
// - SIGINT and SIGTERM stop the station as Stop would (the queued audio plays out, the
//   transmitter is unkeyed) and end the program;
// - SIGHUP reads the station's files again, as a service manager's reload expects;
// - every other signal whose default would end the program is told and goes no further.
// SIGQUIT, SIGABRT (a watchdog's) and the faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGTRAP, SIGSYS) keep their default, a core dump; so does a signal that a library or
// the parent set to be ignored or handled. While an object lives the handlers stay; its
// destructor gives the signals back their default action. One at a time.
class ProcessSignals : public QObject {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void(const QByteArray& name)> stop;   // SIGINT, SIGTERM
    std::function<void()> reload;                        // SIGHUP
    std::function<void(const QByteArray& name)> other;   // told and ignored
  };
  explicit ProcessSignals(Actions actions, QObject* parent = nullptr);
  ~ProcessSignals() override;
  // False when the system gave no socket pair: the signals keep their default action.
  bool Armed() const { return notifier_ != nullptr; }

  // "SIGHUP", "SIGRTMIN+3".
  static QByteArray Name(int signal);
  // The line for a signal that is told and ignored.
  static QByteArray IgnoredLine(const QByteArray& name);

 private:
  void Take();

  Actions actions_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::vector<int> handled_;
};

}  // namespace tarnvik
