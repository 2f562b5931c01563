/*
 * Keeps the station's state and announces changes by Qt signals. Apart from SetSettings and
 * SetStatus, the setters return early when the value is the one already held, so an observer that
 * writes back what it has just read starts no endless round. The new state is stored before the
 * signal goes out, so slots read it. A card outage runs from CardLost through CardTried to
 * CardWaitEnded, and phase_ stays as it is meanwhile.
 */
#include "station/station_model.h"

#include <algorithm>

namespace tarnvik {

// An index outside 0..4 counts as 0 and gives "none". Method 2 with rig "3073", port
// "/dev/ttyUSB0" and baud "4800" gives "hamlib:3073:/dev/ttyUSB0:4800"; an empty baud leaves out
// the last part with its colon.
QString PttTextOf(const PttFields& fields) {
  const int m = fields.method >= 0 && fields.method < 5 ? fields.method : 0;
  const QString method = QString(PttFields::kMethods[m]).toLower();
  const QString port = fields.port.trimmed();
  if (method == "hamlib") {
    QString text = "hamlib:" + fields.rig.trimmed() + ":" + port;
    const QString baud = fields.baud.trimmed();
    if (!baud.isEmpty()) text += ":" + baud;
    return text;
  }
  if (method == "rts" || method == "dtr") return method + ":" + port;
  return method;
}

PttFields PttFieldsOf(const PttSetting& setting) {
  PttFields fields;
  // The cast holds only while PttSetting::Method has its enumerators in the order of kMethods.
  fields.method = static_cast<int>(setting.method);
  fields.rig = setting.method == PttSetting::Method::kHamlib ? QString::number(setting.rigModel) : QString();
  fields.port = QString::fromStdString(setting.port);
  fields.baud = setting.baud > 0 ? QString::number(setting.baud) : QString();
  return fields;
}

StationModel::StationModel(QObject* parent) : QObject(parent) {
  for (int& status : status_) status = STATUS_OFF;
  cards_ << "-1 Auto";
}

// Taken as given and announced even when equal: SetCallsign's upper case and SetDrive's bounds are
// not applied here.
void StationModel::SetSettings(const OperatorSettings& settings) {
  settings_ = settings;
  emit settingsChanged();
}

void StationModel::SetCallsign(const QString& callsign) {
  const std::string text = callsign.toUpper().left(255).toStdString();
  if (text == settings_.callsign) return;
  settings_.callsign = text;
  emit settingsChanged();
}

void StationModel::SetDrive(double db) {
  // Bounded before the comparison, so a value beyond the range emits nothing once the limit is
  // held.
  const double bounded = BoundDrive(db);
  if (bounded == settings_.driveDb) return;
  settings_.driveDb = bounded;
  emit settingsChanged();
}

void StationModel::SetFreqText(const QString& text) {
  if (text == freqText_) return;
  freqText_ = text;
  emit settingsChanged();
}

void StationModel::SetShiftText(const QString& text) {
  if (text == shiftText_) return;
  shiftText_ = text;
  emit settingsChanged();
}

void StationModel::SetCardText(const QString& text) {
  if (text == cardText_) return;
  cardText_ = text;
  emit settingsChanged();
}

void StationModel::SetCards(const QStringList& cards) {
  if (cards == cards_) return;
  cards_ = cards;
  emit settingsChanged();
}

void StationModel::SetCardInUse(bool inUse) {
  if (inUse == cardInUse_) return;
  cardInUse_ = inUse;
  emit settingsChanged();
}

void StationModel::SetPtt(const PttFields& ptt) {
  if (ptt == ptt_) return;
  ptt_ = ptt;
  emit settingsChanged();
}

void StationModel::SetRunPhase(Phase phase) {
  if (phase == phase_) return;
  phase_ = phase;
  emit phaseChanged();
}

// The earlier wait must have ended: a second loss would move cardAwaySince_ on, and the time
// before it would never reach offAirMs.
void StationModel::CardLost(const QDateTime& now) {
  ++counters_.cardLosses;
  cardAway_ = true;
  cardAwaySince_ = now;
  cardTries_ = 0;
  emit cardChanged();
}

void StationModel::CardTried(int tries) {
  ++counters_.cardTries;
  cardTries_ = tries;
  emit cardChanged();
}

std::int64_t StationModel::CardWaitEnded(const QDateTime& now, bool reopened) {
  if (!cardAway_) return 0;
  // A clock set back meanwhile counts nothing rather than less than nothing.
  const std::int64_t ms = std::max<std::int64_t>(0, cardAwaySince_.msecsTo(now));
  // The wait passes into the total as cardAway_ goes false, so OffAirMs counts it once: a wait of
  // 5 s adds 5000 here, and its running part falls away.
  counters_.offAirMs += ms;
  if (reopened) ++counters_.cardReopens;
  cardAway_ = false;
  cardTries_ = 0;
  emit cardChanged();
  return ms;
}

std::int64_t StationModel::OffAirMs(const QDateTime& now) const {
  if (!cardAway_) return counters_.offAirMs;
  return counters_.offAirMs + std::max<std::int64_t>(0, cardAwaySince_.msecsTo(now));
}

QString StationModel::StateText() const {
  switch (phase_) {
    case Phase::kStopped: return "Stopped";
    case Phase::kStopping: return "Stopping";
    case Phase::kRunning: break;
  }
  // Only the running phase reports the wait; "Stopping" is shown even with the card away.
  return cardAway_ ? "Waiting for the sound card" : "Running";
}

void StationModel::SetMasterEnabled(bool enabled) {
  if (enabled == masterEnabled_) return;
  masterEnabled_ = enabled;
  emit masterEnabledChanged();
}

void StationModel::SetClockText(const QString& text) {
  if (text == clockText_) return;
  clockText_ = text;
  emit clockChanged();
}

void StationModel::SetTxOn(int channel, bool on) {
  if (!Valid(channel) || txOn_[channel] == on) return;
  txOn_[channel] = on;
  emit channelChanged(channel);
}

void StationModel::SetStatus(int channel, int status) {
  if (!Valid(channel)) return;
  status_[channel] = status;
  // Every time, as the icon it shows is drawn again.
  emit statusChanged(channel);
}

}  // namespace tarnvik
