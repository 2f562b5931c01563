#include "station/station.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QPointer>

#include "engine/card_choice.h"
#include "engine/frequency_plan.h"
#include "signal/modes.h"
#include "station/duration_text.h"
#include "station/master_script.h"
#include "station/station_ini.h"

namespace tarnvik {
namespace {

QString PlanLineCount(int n) { return QString("%1 line%2").arg(n).arg(n == 1 ? "" : "s"); }

}  // namespace

Station::Station(StationClock& clock, StationWiring wiring, QObject* parent)
    : QObject(parent),
      clock_(clock),
      wiring_(std::move(wiring)),
      log_(clock, wiring_.files.Path(OperatorLog::kDirectory)),
      air_(clock, wiring_.files.Path(OperatorLog::kDirectory), log_),
      channels_([this](const std::string& line) { log_.WriteLog(QByteArray::fromStdString(line)); }),
      events_(model_, log_),
      keying_(log_,
              [this](const QString& text, bool error) {
                if (wiring_.messageBox) wiring_.messageBox(text, error);
              },
              wiring_.pttLines) {
  channels_.SetClaims(
      [this](int channel, std::uint64_t first, std::uint64_t last, const ChannelControl::Speaker& speaker) {
        air_.Claim(channel, first, last, QByteArray::fromStdString(speaker.source), speaker.merges);
      });
  events_.SetMessageBox([this](const QString& text, bool error) { Tell(text, error); });
  events_.SetKeyed([this](bool on, bool ok) { keying_.OnKeyed(on, ok); });
  events_.SetChannelsReady([this] { OnChannelsReady(); });
  events_.SetEnded([this] { OnEngineEnded(); });
  events_.SetCard({[this](const char* failure) { OnCardLost(failure); },
                   [this](int tries, const char* why, int nextMs) { OnCardRetried(tries, why, nextMs); },
                   [this](int tries, int device) { OnCardBack(tries, device); }});
  if (wiring_.feedOnLowWater) events_.SetQueueLow([this](int channel) { channels_[channel].Feed(); });
  events_.SetTxOn([this](int channel, bool on) {
    if (on) {
      channels_[channel].SwitchedOn();
    } else {
      channels_[channel].SwitchedOff();
      air_.ChannelOff(channel);
    }
  });
  events_.SetEcho([this](int channel, std::uint8_t c, std::uint64_t entry) {
    air_.Character(channel, c, entry);
    emit characterSent(channel, c);
  });
  if (outbox_.WakeDescriptor() >= 0) {
    wake_ = new QSocketNotifier(outbox_.WakeDescriptor(), QSocketNotifier::Read, this);
    connect(wake_, &QSocketNotifier::activated, this, [this] { DrainEngineEvents(); });
  }
  connect(&model_, &StationModel::settingsChanged, this, [this] {
    FollowPlanRule();
    OnDriveChanged();
  });
  connect(&model_.Plan(), &ChannelPlanModel::changed, this, [this] {
    if (engine_ && model_.Plan().Running()) emit runPlanChanged(model_.Plan().RunPlan());
  });
}

void Station::Shutdown() {
  if (!engine_) return;
  // Nobody is left to wait for the engine's last event: stop it here and now. Its
  // thread never waits for this one, so the join ends once the card has played out.
  Stop();
  if (engine_) {
    engine_->RequestStop();
    engine_->Join();
    DrainEngineEvents();
    if (engine_) FinishStop();
  }
}

void Station::Initialise(const StationOptions& options, const std::function<void()>& afterFolders) {
  startOptions_ = options;
  startOptions_.sends.clear();  // the files themselves are of no further use
  OperatorSettings s = options.settings;
  s.epochValue = 1;
  s.noiseFiltered = 1;
  ApplySettingSetters(s);
  s.callsign = options.settings.callsign;
  model_.SetSettings(s);
  model_.SetDrive(BoundDrive(options.settings.driveDb));
  // The command line's values are the fields' initial values, not clicks.
  model_.SetFreqText(QString::fromStdString(options.freqText));
  model_.SetShiftText(QString::fromStdString(options.shiftText));
  driveDb_ = model_.Settings().driveDb;

  for (int c = 0; c < kChannelCount; ++c) QDir().mkpath(wiring_.files.ChannelFolder(c));
  QDir().mkpath(wiring_.files.Path(OperatorLog::kDirectory));
  for (const std::string& note : options.notes) log_.WriteLog(QByteArray::fromStdString(note));

  if (afterFolders) afterFolders();

  QStringList cards = {"-1 Auto"};
  const std::vector<OutputDeviceInfo> devices = wiring_.cards ? wiring_.cards() : std::vector<OutputDeviceInfo>{};
  if (devices.empty()) {
    for (int n = 1; n <= 4; ++n) cards << QString::number(n);
  } else {
    for (const OutputDeviceInfo& device : devices) cards << QString::fromStdString(CardTextOf(device));
  }
  model_.SetCards(cards);
  model_.SetCardText(QString::fromStdString(options.cardText));
  for (int c = 0; c < kChannelCount; ++c) model_.SetStatus(c, STATUS_OFF);
  PttSetting ptt;
  std::string why;
  if (ParsePttSetting(options.pttText, ptt, why)) model_.SetPtt(PttFieldsOf(ptt));
  FollowPlanRule();
  ReadPlan();
}

QString Station::RuleNote(const EngineConfig& config, const std::vector<int>& channels) const {
  const ChannelPlanModel& plan = model_.Plan();
  // Where no channel has a line of its own, every one follows the rule: nothing to tell.
  if (plan.LineCount() == 0) return {};
  QStringList ruled;
  for (const int c : channels) {
    if (plan.Line(c)) continue;
    ruled << QString("channel %1 has no line in the channel plan and takes its tone from the Freq/Shift rule, "
                     "%2 + %3 x %4 Hz")
                 .arg(c + 1)
                 .arg(config.baseFrequency)
                 .arg(c)
                 .arg(config.channelSpacing);
  }
  return ruled.isEmpty() ? QString() : " (" + ruled.join("; ") + ")";
}

void Station::FollowPlanRule() {
  model_.Plan().SetRule(static_cast<std::uint32_t>(FieldInteger(model_.FreqText().toStdString())),
                        FieldInteger(model_.ShiftText().toStdString()), model_.Settings().operatorMode);
}

void Station::ReadPlan() {
  for (const QString& problem : model_.Plan().ReadFile(wiring_.files.Path(ChannelPlanModel::kFileName)))
    log_.WriteLog(QByteArray("*Err ") + ChannelPlanModel::kFileName + " " + problem.toLatin1());
}

void Station::SavePlan() {
  if (engine_) return;  // locked while running
  QString why;
  if (!model_.Plan().WriteFile(wiring_.files.Path(ChannelPlanModel::kFileName), why)) {
    Tell(QString("*Err %1 not saved: %2").arg(ChannelPlanModel::kFileName, why), true);
    return;
  }
  log_.WriteLog(QString("Channel plan saved: %1, %2")
                    .arg(ChannelPlanModel::kFileName, PlanLineCount(model_.Plan().LineCount()))
                    .toLatin1());
}

void Station::ReloadPlan() {
  if (engine_) return;
  ReadPlan();
  log_.WriteLog(QString("Channel plan read: %1, %2")
                    .arg(ChannelPlanModel::kFileName, PlanLineCount(model_.Plan().LineCount()))
                    .toLatin1());
}

void Station::Run() {
  if (engine_) return;
  ChannelPlanModel& plan = model_.Plan();
  // The operator may have edited the file since; edits in the window not saved yet win.
  if (!plan.Unsaved()) ReadPlan();
  EngineConfig config = MakeEngineConfig(model_.Settings(), model_.FreqText().toStdString(),
                                         model_.ShiftText().toStdString(), model_.CardText().toStdString());
  plan.ApplyTo(config);
  const PlanCheck check = CheckFrequencyPlan(config);
  if (!check.refusal.empty()) {
    // A plan that cannot work would alias or stack the channels: nothing goes on the air.
    Tell(QString::fromStdString("*Err Run - " + check.refusal) + RuleNote(config, check.named), true);
    return;
  }
  // Looked up here, while the window waits anyway: device numbers change when USB
  // devices come up in another order, names do not.
  const std::vector<OutputDeviceInfo> devices = wiring_.cards ? wiring_.cards() : std::vector<OutputDeviceInfo>{};
  const CardChoice card = ChooseCard(model_.CardText().toStdString(), devices);
  if (!card.error.empty()) {
    Tell(QString::fromStdString("*Err Run - " + card.error), true);
    return;
  }
  if (!card.cardText.empty()) model_.SetCardText(QString::fromStdString(card.cardText));
  config.deviceIndex = card.deviceIndex;
  runDevicesListed_ = !devices.empty();
  runDeviceName_.clear();
  if (card.deviceIndex >= 0 && card.deviceIndex < static_cast<int>(devices.size()))
    runDeviceName_ = QString::fromStdString(devices[card.deviceIndex].name);
  runConfig_ = config;
  planSummary_.clear();
  if (const int lines = plan.LineCount(); lines > 0) {
    planSummary_ = plan.Unsaved() ? QString(", plan: %1 not saved").arg(PlanLineCount(lines))
                                  : QString(", plan: %1, %2").arg(ChannelPlanModel::kFileName, PlanLineCount(lines));
  }
  plan.BeginRun(runConfig_);
  log_.WriteLog("Run: " + RunSummary());
  if (!card.note.empty()) log_.WriteLog(QByteArray::fromStdString(card.note));
  SaveSettings();  // the settings that run
  for (const std::string& warning : check.warnings) log_.WriteLog(QByteArray::fromStdString(warning));
  // The default is a placeholder that no station may identify with.
  if (model_.Callsign().compare(QString::fromStdString(OperatorSettings{}.callsign), Qt::CaseInsensitive) == 0)
    log_.WriteLog("Warning: no call sign set - the identification will send \"None\"");
  if (wiring_.runWarnings)
    for (const QByteArray& warning : wiring_.runWarnings()) log_.WriteLog(warning);
  // Every run goes through the script from its top, whatever the last one left.
  MasterScript& master = model_.Master();
  master.Restart();
  master.SetRunning(true);
  if (!master.Lines().isEmpty())
    log_.WriteLog("Master list starts from its first line (" + PlanLineCount(master.Lines().size()).toLatin1() + ")");
  EngineWiring wiring;
  wiring.output = wiring_.output;
  wiring.outbox = &outbox_;
  wiring.beforeFirstBlock = wiring_.beforeFirstBlock;
  wiring.monitor = &monitor_;
  wiring.cardRetryUnit = wiring_.cardRetryUnit;
  if (wiring_.cards) {
    // By the name the Card has now, as Run found it: the number may change meanwhile.
    wiring.findCard = [cards = wiring_.cards, text = model_.CardText().toStdString()] {
      return FindCardAgain(text, cards());
    };
  }
  if (keying_.Prepare(PttTextOf(model_.Ptt())) && keying_.Active()) {
    wiring.keyTransmitter = [this](bool on) { keying_.Key(on, outbox_); };
  }
  endedSeen_ = false;
  lastRunFailed_ = false;
  driveDb_ = model_.Settings().driveDb;
  engine_ = std::make_unique<EngineThread>(std::move(wiring));
  engine_->Start(runConfig_);
  std::array<ChannelRun, kChannelCount> runs;
  for (int c = 0; c < kChannelCount; ++c) {
    runs[c] = ChannelRun{runConfig_.channels[c].mode, model_.Settings().callsign, runConfig_.channels[c].rsid};
  }
  channels_.Attach(engine_.get(), runs);
  emit runStarted(runConfig_.sampleRate, runConfig_.baseFrequency, runConfig_.channelSpacing, runConfig_.channels);
  model_.SetRunPhase(StationModel::Phase::kRunning);
  // Not yet: opening the card can take seconds, and a caller let in before the engine
  // has set up the channels would lose the welcome and the first typing.
  portsDue_ = true;
}

StationOptions Station::CurrentOptions() const {
  StationOptions o = startOptions_;
  o.settings = model_.Settings();
  o.freqText = model_.FreqText().toStdString();
  o.shiftText = model_.ShiftText().toStdString();
  o.cardText = model_.CardText().toStdString();
  o.pttText = PttTextOf(model_.Ptt()).toStdString();
  return o;
}

void Station::SaveSettings() {
  if (!wiring_.keepSettings) return;
  QString why;
  if (!WriteStationIni(wiring_.files.Path(kStationIniFile), CurrentOptions(), why))
    log_.WriteLog(QString("*Err %1 %2 - the settings are not kept").arg(kStationIniFile, why).toLatin1());
}

void Station::OnChannelsReady() {
  if (!portsDue_ || !Producing()) return;
  portsDue_ = false;
  OpenListenPorts();
  emit channelsReady();
}

void Station::OnCardLost(const char* failure) {
  const QString why = QString::fromLatin1(failure).simplified();
  if (!Producing()) {
    // Stopping: the engine ends without waiting for the card.
    Tell(QString::fromLatin1(failure), false);
    return;
  }
  model_.CardLost(clock_.Now());
  cardTryLogged_ = QDateTime();
  const auto unit = wiring_.cardRetryUnit.count();
  const QString line =
      QString("Sound card lost - off the air, the transmitter unkeyed, every channel held where it stands; Card '%1' "
              "is opened again after %2, %3, %4 ... then every %5")
          .arg(model_.CardText(), DurationText(unit * CardRetryUnits(1)), DurationText(unit * CardRetryUnits(2)),
               DurationText(unit * CardRetryUnits(3)), DurationText(unit * kCardRetryMaxUnits));
  Tell(QString::fromLatin1(failure) +
           "\n\nThe station is off the air. It opens the card again by itself and carries on where it stood.",
       false, {why.toLatin1(), line.toLatin1()});
}

void Station::OnCardRetried(int tries, const char* why, int nextMs) {
  if (!model_.CardAway()) return;
  model_.CardTried(tries);
  const QDateTime now = clock_.Now();
  // A card unplugged overnight must not fill the log: a line a minute at most.
  if (cardTryLogged_.isValid() && cardTryLogged_.msecsTo(now) < 60000) return;
  cardTryLogged_ = now;
  log_.WriteLog(QString("Sound card still away after %1: try %2 - %3; the next in %4")
                    .arg(DurationText(model_.CardAwaySince().msecsTo(now)))
                    .arg(tries)
                    .arg(QString::fromLatin1(why).simplified(), DurationText(nextMs))
                    .toLatin1());
}

void Station::OnCardBack(int tries, int device) {
  if (!model_.CardAway()) return;
  const QDateTime now = clock_.Now();
  const std::int64_t ms = model_.CardWaitEnded(now, true);
  // The script stood still with the channels; its waits keep what they had left.
  model_.Master().Postpone((ms + 500) / 1000);
  QString line = QString("Sound card back after %1 off the air (try %2)").arg(DurationText(ms)).arg(tries);
  if (device != runConfig_.deviceIndex) {
    line += QString(", now device %1").arg(device + 1);
    runConfig_.deviceIndex = device;
  }
  log_.WriteLog((line + ": the station carries on where it stood").toLatin1());
}

void Station::OpenListenPorts() {
  QString message;
  QList<QByteArray> lines;
  for (int c = 0; c < kChannelCount; ++c) {
    const int port = 6000 + c;
    // The gateway moves the station's ports to its base; the operator reads the real one.
    const int shown = (wiring_.telnetPortBase > 0 ? wiring_.telnetPortBase : 6000) + c;
    int error = 0;
    const int result = ports_->OpenListenPort(c, port, error);
    QString line;
    if (result == ListenPorts::kCannotCreate) {
      line = QString::asprintf("Error %i in Creating Listening Socket Port %i", error, shown);
    } else if (result != 0) {
      line = QString::asprintf("Error %i in Opening Listen Port %i", error, shown);
    }
    if (line.isEmpty()) continue;
    message += line + "\n";
    lines << line.toLatin1();
  }
  if (message.isEmpty()) return;
  // Transmission goes on; the failed ports stay closed until the next Run.
  message += "\n\nInsufficient Resources available, these \nTelnet ports will not be available to users.";
  lines << "Insufficient Resources available, these Telnet ports will not be available to users.";
  Tell(message, false, lines);
}

QByteArray Station::RunSummary() const {
  const EngineConfig& c = runConfig_;
  const ModeRow* mode = FindMode(c.homeMode);
  QString output = wiring_.outputName;
  if (output.isEmpty()) {
    output = "Card " + model_.CardText();
    if (c.deviceIndex == -1) {
      output += " (the default output)";
    } else if (!runDeviceName_.isEmpty()) {
      if (!model_.CardText().contains(runDeviceName_)) output += " (" + runDeviceName_ + ")";
    } else if (runDevicesListed_) {
      output += " (no such device)";
    }
  }
  QString telnet = "no telnet";
  if (wiring_.telnetPortBase > 0) {
    telnet = QString("telnet ports %1-%2").arg(wiring_.telnetPortBase).arg(wiring_.telnetPortBase + kChannelCount - 1);
    if (!wiring_.telnetAddress.isEmpty()) telnet += " on " + QHostAddress(wiring_.telnetAddress).toString();
  }
  return QString("%1 Hz %2, Freq %3 Hz, Shift %4 Hz, drive %5 dB, %6, PTT %7, %8%9")
      .arg(c.sampleRate)
      .arg(mode ? mode->name : "?")
      .arg(c.baseFrequency)
      .arg(c.channelSpacing)
      .arg(QString::number(model_.Settings().driveDb, 'f', 1))
      .arg(output, PttTextOf(model_.Ptt()), telnet, planSummary_)
      .toLatin1();
}

void Station::OnDriveChanged() {
  const double db = model_.Settings().driveDb;
  if (db == driveDb_) return;
  driveDb_ = db;
  if (!engine_ || stopping_) return;
  engine_->SetDrive(db);
  log_.WriteLog("Drive " + QByteArray::number(db, 'f', 1) + " dB");
}

void Station::SaveMaster() {
  // What the operator saw when pressing Save, whatever the script does while the box is open.
  const QStringList lines = model_.Master().Lines();
  if (!QFile::exists(wiring_.files.Path(MasterScript::kFileName))) {
    SaveMasterList(lines);
    return;
  }
  if (!wiring_.ask) {
    log_.WriteLog("Master.lst is kept: nobody to ask whether to replace it");
    return;
  }
  QPointer<Station> self(this);
  wiring_.ask(QString("Replace Master.lst with the %1 lines of the master list?").arg(lines.size()),
              [self, lines](bool yes) {
                if (self && yes) self->SaveMasterList(lines);
              });
}

void Station::SaveMasterList(const QStringList& lines) {
  QString why;
  if (!WriteMasterFile(wiring_.files.Path(MasterScript::kFileName), lines, why)) {
    Tell("*Err Save Master.lst - " + why, true);
    return;
  }
  log_.WriteLog("Master list saved to Master.lst (" + QByteArray::number(lines.size()) + " lines)");
}

void Station::Tell(const QString& text, bool error, const QList<QByteArray>& logLines) {
  if (logLines.isEmpty()) {
    // A text of several lines is one event: one log line.
    log_.WriteLog(text.simplified().toLatin1());
  } else {
    for (const QByteArray& line : logLines) log_.WriteLog(line);
  }
  if (wiring_.messageBox) wiring_.messageBox(text, error);
}

void Station::Stop(const QByteArray& reason) {
  if (!engine_ || stopping_) return;
  stopReason_ = reason;
  // Ports not yet open stay closed: nobody is let in to a station on its way down.
  portsDue_ = false;
  // What the engine posted before the Stop applies first, so that it cannot undo it.
  // Its last event may be among them, and then the station has stopped already.
  DrainEngineEvents();
  if (!engine_ || stopping_) return;
  BeginStop();
  // An engine that ended by itself has posted its last event already.
  if (endedSeen_) FinishStop();
}

void Station::BeginStop() {
  stopping_ = true;
  model_.SetRunPhase(StationModel::Phase::kStopping);
  ChannelsOff();
  for (int c = 0; c < kChannelCount; ++c) {
    model_.Program(c).Clear();
    channels_[c].SetStatus(STATUS_OFF);
    channels_[c].Clear();
  }
  // From here on nothing reaches a channel: whatever still waits for room is dropped.
  channels_.Detach();
  engine_->RequestStop();
}

void Station::OnEngineEnded() {
  endedSeen_ = true;
  if (!stopping_) {
    // The engine ended itself (its error is already told): the station goes back to
    // its stopped state as Stop would leave it, ready for the next Run.
    lastRunFailed_ = engine_->Ended();
    BeginStop();
  }
  FinishStop();
}

void Station::FinishStop() {
  engine_->Join();  // its thread has posted its last event and returns
  if (model_.CardAway()) {
    const std::int64_t ms = model_.CardWaitEnded(clock_.Now(), false);
    log_.WriteLog(("Sound card still away after " + DurationText(ms) + ": the wait ends with Stop").toLatin1());
  }
  keying_.Release();
  ChannelsOff();  // a code taken between the first drain and the clear
  model_.Plan().EndRun();
  engine_.reset();
  air_.EndRun();
  for (int c = 0; c < kChannelCount; ++c) ports_->ResetChannel(c);
  // The reason first: a long summary is cut at the log's line length.
  log_.WriteLog("Stop: " + (stopReason_.isEmpty() ? QByteArray() : "on " + stopReason_ + " - ") + RunSummary());
  stopReason_.clear();
  stopping_ = false;
  endedSeen_ = false;
  portsDue_ = false;
  model_.SetCardInUse(false);
  model_.Master().SetRunning(false);
  model_.SetRunPhase(StationModel::Phase::kStopped);
  emit stopped();
}

void Station::ChannelsOff() {
  for (int c = 0; c < kChannelCount; ++c) {
    model_.SetTxOn(c, false);
    channels_[c].SetStatus(STATUS_OFF);
    model_.SetStatus(c, STATUS_OFF);
    model_.Program(c).EndOnAir();
  }
}

void Station::ChooseSampleRate(int rate) {
  OperatorSettings s = model_.Settings();
  s.sampleRate = rate;
  // Every click, also on the rate already chosen: the band-pass is built for 8000 Hz.
  s.noiseFiltered = 0;
  model_.SetSettings(s);
}

void Station::ChooseMode(int mode) {
  OperatorSettings s = model_.Settings();
  s.operatorMode = mode;
  model_.SetSettings(s);
}

void Station::DrainEngineEvents() {
  outbox_.Drain(events_);
  while (monitor_.Take(monitorBlock_)) {
    const auto& b = monitorBlock_;
    emit mixBlock(b.samples.data(), static_cast<int>(b.samples.size()), b.peak.peak, b.peak.clipped);
  }
}

}  // namespace tarnvik
