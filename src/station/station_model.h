#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "ptt/ptt_setting.h"
#include "signal/channel_values.h"
#include "signal/operator_settings.h"
#include "station/channel_plan_model.h"
#include "station/channel_program.h"
#include "station/master_script.h"
#include "station/station_counts.h"

namespace tarnvik {

// How the transmitter is keyed, as the operator types it: a method and its fields.
struct PttFields {
  static constexpr const char* kMethods[5] = {"None", "VOX", "Hamlib", "RTS", "DTR"};
  int method = 0;  // index into kMethods
  QString rig;     // Hamlib rig model number
  QString port;    // serial port (Hamlib, RTS, DTR)
  QString baud;    // Hamlib serial speed; empty: the rig's own
  bool operator==(const PttFields&) const = default;
};
// The fields as a key-line setting ("hamlib:3073:/dev/ttyUSB0"), and back.
QString PttTextOf(const PttFields& fields);
PttFields PttFieldsOf(const PttSetting& setting);

// What the station has been through since the program started, for whoever counts
// (metrics). Only ever grows.
struct StationCounters {
  std::uint64_t cardLosses = 0;   // the card failed while running
  std::uint64_t cardTries = 0;    // tries to open it again that failed
  std::uint64_t cardReopens = 0;  // it opened again and played on
  std::int64_t offAirMs = 0;      // waits for the card that have ended, on the station clock
};

// The station as data: the operator's settings, each channel's state and program, the
// channel plan, the master script and whether it runs. No widget: the window, the web
// console and the front ends observe it and change it through the station's subsystems.
// Window thread only.
class StationModel : public QObject {
  Q_OBJECT
 public:
  enum class Phase { kStopped, kRunning, kStopping };
  static constexpr int kSampleRates[4] = {8000, 11025, 22050, 44100};

  explicit StationModel(QObject* parent = nullptr);

  // The operator settings (the engine takes a copy at Run).
  const OperatorSettings& Settings() const { return settings_; }
  void SetSettings(const OperatorSettings& settings);
  QString Callsign() const { return QString::fromStdString(settings_.callsign); }
  // Upper case, at most 255 characters.
  void SetCallsign(const QString& callsign);
  void SetDrive(double db);  // held to its range and steps
  // Freq and Shift as the operator typed them (digits).
  const QString& FreqText() const { return freqText_; }
  const QString& ShiftText() const { return shiftText_; }
  void SetFreqText(const QString& text);
  void SetShiftText(const QString& text);
  // The sound card as typed or chosen, and the choices offered ("-1 Auto", "1 USB ...").
  const QString& CardText() const { return cardText_; }
  void SetCardText(const QString& text);
  const QStringList& Cards() const { return cards_; }
  void SetCards(const QStringList& cards);
  // The engine has the card open: the choice waits for the next Run.
  bool CardInUse() const { return cardInUse_; }
  void SetCardInUse(bool inUse);
  const PttFields& Ptt() const { return ptt_; }
  void SetPtt(const PttFields& ptt);

  // From Run until a Stop has completed, with Stop's play-out apart.
  Phase RunPhase() const { return phase_; }
  void SetRunPhase(Phase phase);
  bool Stopped() const { return phase_ == Phase::kStopped; }

  // Running without its card: the card failed while running and is tried again. The
  // station still runs (Stop, the locked settings, text taken into the channels), but
  // nothing plays and the channels and their programming stand still.
  bool CardAway() const { return cardAway_; }
  const QDateTime& CardAwaySince() const { return cardAwaySince_; }
  // Tries to open it again so far, in this wait.
  int CardTries() const { return cardTries_; }
  void CardLost(const QDateTime& now);
  void CardTried(int tries);
  // The wait ends: the card is back (reopened), or Stop came first. Returns how long it lasted.
  std::int64_t CardWaitEnded(const QDateTime& now, bool reopened);
  const StationCounters& Counters() const { return counters_; }
  // All the time off the air for want of the card, the present wait included.
  std::int64_t OffAirMs(const QDateTime& now) const;
  // What the station is doing, in words: "Stopped", "Running", "Waiting for the sound
  // card", "Stopping".
  QString StateText() const;

  // The master script runs one line a second while enabled and the station runs.
  bool MasterEnabled() const { return masterEnabled_; }
  void SetMasterEnabled(bool enabled);
  MasterScript& Master() { return master_; }
  const MasterScript& Master() const { return master_; }
  // The station clock as the window shows it, with the countdown of a wait.
  const QString& ClockText() const { return clockText_; }
  void SetClockText(const QString& text);

  // Per channel, 0..15: switched on (TX ON), the status it shows (a STATUS_ value), its
  // program and its line of the plan.
  bool TxOn(int channel) const { return Valid(channel) && txOn_[channel]; }
  void SetTxOn(int channel, bool on);
  int Status(int channel) const { return Valid(channel) ? status_[channel] : STATUS_OFF; }
  void SetStatus(int channel, int status);
  ChannelProgram& Program(int channel) { return programs_[channel]; }
  const ChannelProgram& Program(int channel) const { return programs_[channel]; }
  ChannelPrograms& Programs() { return programs_; }
  ChannelPlanModel& Plan() { return plan_; }
  const ChannelPlanModel& Plan() const { return plan_; }

  // What went on the air and what went wrong since the program started.
  StationCounts& Counts() { return counts_; }
  const StationCounts& Counts() const { return counts_; }

  static bool Valid(int channel) { return channel >= 0 && channel < kChannelCount; }

 signals:
  void settingsChanged();
  void phaseChanged();
  void masterEnabledChanged();
  void clockChanged();
  // CardAway, its tries, or the counters changed.
  void cardChanged();
  // TX ON of a channel.
  void channelChanged(int channel);
  // The status a channel shows.
  void statusChanged(int channel);

 private:
  OperatorSettings settings_;
  QString freqText_ = "1000";
  QString shiftText_ = "100";
  QString cardText_ = "-1 Auto";
  QStringList cards_;
  bool cardInUse_ = false;
  PttFields ptt_;
  Phase phase_ = Phase::kStopped;
  bool cardAway_ = false;
  QDateTime cardAwaySince_;
  int cardTries_ = 0;
  StationCounters counters_;
  bool masterEnabled_ = false;
  QString clockText_;
  bool txOn_[kChannelCount] = {};
  int status_[kChannelCount];
  ChannelPrograms programs_;
  ChannelPlanModel plan_;
  MasterScript master_;
  StationCounts counts_;
};

}  // namespace tarnvik
