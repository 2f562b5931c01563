#include "station/station_clock.h"

#include <QTimer>

namespace tarnvik {

QDateTime RealClock::Now() const { return QDateTime::currentDateTime(); }

void RealClock::SetTimer(int id, int periodMs) {
  if (periodMs <= 0) {
    KillTimer(id);
    return;
  }
  QTimer*& timer = timers_[id];
  if (timer == nullptr) {
    timer = new QTimer(this);
    // Schedules count in seconds; a coarse timer may drift by up to 5 % a period.
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, id] { emit timeout(id); });
  }
  timer->start(periodMs);  // restarts a running one
}

void RealClock::KillTimer(int id) {
  auto it = timers_.find(id);
  if (it != timers_.end()) it->second->stop();
}

DrivenClock::DrivenClock(const QDateTime& start, QObject* parent)
    : StationClock(parent), start_(start.toLocalTime()) {}

QDateTime DrivenClock::Now() const { return start_.addMSecs(elapsed_); }

void DrivenClock::SetTimer(int id, int periodMs) {
  if (periodMs <= 0) {
    KillTimer(id);
    return;
  }
  timers_[id] = Timer{periodMs, elapsed_ + periodMs};
}

void DrivenClock::KillTimer(int id) { timers_.erase(id); }

void DrivenClock::Advance(qint64 ms) {
  if (ms <= 0) return;
  if (advancing_) {
    end_ += ms;
    return;
  }
  advancing_ = true;
  end_ = elapsed_ + ms;
  for (;;) {
    // Handlers may arm and kill any timer, so look afresh after every firing; the
    // map's order by id settles ties.
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second.due <= end_ && (next == timers_.end() || it->second.due < next->second.due))
        next = it;
    }
    if (next == timers_.end()) break;
    const int id = next->first;
    elapsed_ = next->second.due;
    next->second.due += next->second.period;  // before the handler, which may re-arm
    emit timeout(id);
  }
  elapsed_ = end_;
  advancing_ = false;
}

}  // namespace tarnvik
