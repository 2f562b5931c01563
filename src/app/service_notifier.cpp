/*
 * Reports the station's state to the service manager through sd_notify. Changes in the model lead
 * to SendStatus, which sends the text of StatusText only when it differs from the last one sent,
 * and nothing before the channels are first ready. A separate timer, started only when a watchdog
 * interval was given, calls CheckEngine.
 */
#include "app/service_notifier.h"

#include <systemd/sd-daemon.h>

#include <cstring>

#include "station/station.h"

namespace tarnvik {

ServiceNotifier::ServiceNotifier(Station& station, QObject* parent) : QObject(parent), station_(station) {
  std::uint64_t usec = 0;
  if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) interval_ = std::chrono::microseconds(usec);
  const StationModel& model = station_.Model();
  connect(&model, &StationModel::phaseChanged, this, &ServiceNotifier::SendStatus);
  connect(&model, &StationModel::cardChanged, this, &ServiceNotifier::SendStatus);
  connect(&model, &StationModel::channelChanged, this, &ServiceNotifier::SendStatus);
  // This signal may come again, so ready_ lets READY=1 out once. The text is stored in statusSent_
  // before it goes out, so the SendStatus that follows finds nothing new to send.
  connect(&station_, &Station::channelsReady, this, [this] {
    if (!ready_) {
      ready_ = true;
      statusSent_ = StatusText();
      Notify("READY=1\nSTATUS=" + statusSent_.toUtf8());
    }
    SendStatus();
  });
  // Dividing by 2000 halves the interval and turns microseconds into milliseconds: 30000000 gives
  // 15000. The lower bound of 1 keeps a tiny interval from becoming a timer of zero.
  if (interval_.count() > 0) {
    // Half the interval, as the manager asks: one late check still pings in time.
    watchdog_.setInterval(static_cast<int>(std::max<std::int64_t>(1, interval_.count() / 2000)));
    connect(&watchdog_, &QTimer::timeout, this, &ServiceNotifier::CheckEngine);
    watchdog_.start();
  }
}

bool ServiceNotifier::CheckEngine() {
  const EngineThread* engine = station_.Engine();
  bool alive = true;
  if (engine != nullptr) {
    const std::uint64_t progress = engine->Progress();
    // A new run has not had a check to move on from yet.
    alive = engine != engineSeen_ || progress != progressSeen_;
    progressSeen_ = progress;
  }
  engineSeen_ = engine;
  if (alive) Notify("WATCHDOG=1");
  return alive;
}

void ServiceNotifier::Stopping() {
  statusSent_ = "Stopping";
  Notify("STOPPING=1\nSTATUS=" + statusSent_.toUtf8());
}

QString ServiceNotifier::StatusText() const {
  const StationModel& model = station_.Model();
  if (model.RunPhase() != StationModel::Phase::kRunning) return model.StateText();
  if (model.CardAway()) {
    QString text = model.StateText() + " since " + model.CardAwaySince().toString("hh:mm:ss");
    if (model.CardTries() > 0) text += QString(", try %1").arg(model.CardTries());
    return text;
  }
  int on = 0;
  for (int c = 0; c < kChannelCount; ++c) on += model.TxOn(c) ? 1 : 0;
  return QString("%1: %2 of %3 channels on").arg(model.StateText()).arg(on).arg(kChannelCount);
}

void ServiceNotifier::SendStatus() {
  if (!ready_) return;  // READY=1 brings the first
  const QString text = StatusText();
  if (text == statusSent_) return;
  statusSent_ = text;
  Notify("STATUS=" + text.toUtf8());
}

void ServiceNotifier::Notify(const QByteArray& state) {
  const int result = sd_notify(0, state.constData());
  // sd_notify returns 0 when there is no socket to notify, which is no failure; only a negative
  // errno value gets past this test.
  if (result >= 0 || failed_) return;
  failed_ = true;
  station_.Log().WriteLog(QByteArray("*Err cannot tell the service manager ") + state.left(state.indexOf('\n')) +
                          ": " + std::strerror(-result));
}

}  // namespace tarnvik
