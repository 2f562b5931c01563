#pragma once

#include <QDateTime>
#include <QObject>
#include <map>

class QTimer;

namespace tarnvik {

// Calendar time and the window's timers for everything on the window thread.
// A period of 0 ms or less kills the timer: a driven clock could never get past a
// timer that is due again at once.
class StationClock : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Local calendar time.
  virtual QDateTime Now() const = 0;
  // Arms timer id (or re-arms it, starting its period afresh): timeout(id) every
  // periodMs until it is killed.
  virtual void SetTimer(int id, int periodMs) = 0;
  virtual void KillTimer(int id) = 0;

 signals:
  void timeout(int id);
};

// System time and QTimer.
class RealClock : public StationClock {
  Q_OBJECT
 public:
  using StationClock::StationClock;
  QDateTime Now() const override;
  void SetTimer(int id, int periodMs) override;
  void KillTimer(int id) override;

 private:
  std::map<int, QTimer*> timers_;  // children of this, kept for re-arming
};

// Time that moves only when told: by hand in tests, with the audio written when
// rendering. Timers fire inside Advance, each at its own moment, in time order.
// Timers due at the same moment fire in the order of their ids, lower first, so a
// run is reproducible. Advance called from a handler lengthens the running Advance
// instead of nesting, so time never runs ahead of a timer still to fire.
class DrivenClock : public StationClock {
  Q_OBJECT
 public:
  explicit DrivenClock(const QDateTime& start, QObject* parent = nullptr);
  QDateTime Now() const override;
  void SetTimer(int id, int periodMs) override;
  void KillTimer(int id) override;
  void Advance(qint64 ms);

 private:
  struct Timer {
    qint64 period;
    qint64 due;  // ms after start_
  };
  QDateTime start_;
  qint64 elapsed_ = 0;  // ms after start_
  qint64 end_ = 0;      // where the running Advance stops
  bool advancing_ = false;
  std::map<int, Timer> timers_;
};

}  // namespace tarnvik
