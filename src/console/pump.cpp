/*
 * Runs waiting Qt events from inside a longer task; without an application object nothing is
 * dispatched, though DispatchFor still waits out its time.
 */
#include "console/pump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QThread>

namespace tarnvik {
namespace {

class HeldReturnFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      // Returning true swallows the event. Only auto-repeats are dropped, so the first press of
      // Return or Enter still gets through.
      if (key->isAutoRepeat() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void PumpMessages() {
  auto* app = QCoreApplication::instance();
  if (!app) return;
  HeldReturnFilter filter;
  app->installEventFilter(&filter);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  app->removeEventFilter(&filter);
}

void DispatchPending() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void DispatchFor(int ms) {
  const QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    DispatchPending();
    // Sleeps between rounds instead of spinning: 10 ms at most, 4 ms when 4 are left, and never
    // less than 1.
    QThread::msleep(static_cast<unsigned long>(std::min<qint64>(10, std::max<qint64>(1, deadline.remainingTime()))));
  }
}

}  // namespace tarnvik
