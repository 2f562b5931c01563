#include "console/station.h"

#include <QDir>
#include <QFile>

#include "console/station_ini.h"
#include "console/station_web_link.h"
#include "engine/card_choice.h"
#include "engine/frequency_plan.h"
#include "signal/modes.h"

namespace tarnvik {
namespace {

QString PlanLineCount(int n) { return QString("%1 line%2").arg(n).arg(n == 1 ? "" : "s"); }

}  // namespace

Station::Station(Panel& panel, StationClock& clock, StationWiring wiring, QObject* parent)
    : QObject(parent),
      panel_(panel),
      clock_(clock),
      wiring_(std::move(wiring)),
      log_(panel, clock),
      macros_(clock, [this] { return panel_.settings.callsign; }),
      channels_([this](const std::string& line) { log_.WriteLog(QByteArray::fromStdString(line)); }),
      remote_(panel, log_, macros_, channels_, programs_, clock),
      gateway_(wiring_.telnetPortBase > 0
                   ? std::make_unique<TelnetGateway>(remote_, wiring_.telnetPortBase, wiring_.telnetAddress)
                   : nullptr),
      context_{panel,
               log_,
               clock,
               wiring_.remote ? *wiring_.remote : static_cast<RemoteUsers&>(remote_),
               channels_,
               programs_,
               [this](const QString& text) { Tell(text, false); },
               [this] { OnStop(); },
               [this] { return Producing(); },
               plan_},
      transmit_(context_, macros_, master_),
      schedules_(context_, transmit_),
      master_(context_, schedules_),
      events_(panel, log_),
      keying_(log_,
              [this](const QString& text, bool error) {
                if (wiring_.messageBox) wiring_.messageBox(text, error);
              },
              wiring_.pttLines) {
  events_.SetMessageBox([this](const QString& text, bool error) { Tell(text, error); });
  if (!wiring_.ports) wiring_.ports = gateway_ ? static_cast<ListenPorts*>(gateway_.get()) : &noPorts_;
  events_.SetKeyed([this](bool on, bool ok) { keying_.OnKeyed(on, ok); });
  events_.SetChannelsReady([this] { OnChannelsReady(); });
  events_.SetEnded([this] { OnEngineEnded(); });
  if (wiring_.feedOnLowWater) events_.SetQueueLow([this](int channel) { channels_[channel].Feed(); });
  events_.SetTxOn([this](int channel, bool on) {
    if (!on) channels_[channel].SwitchedOff();
  });
  events_.SetEcho([this](int channel, std::uint8_t c) {
    remote_.Echo(channel, c);
    if (web_) web_->Server().Echo(channel, c);
  });
  if (outbox_.WakeDescriptor() >= 0) {
    wake_ = new QSocketNotifier(outbox_.WakeDescriptor(), QSocketNotifier::Read, this);
    connect(wake_, &QSocketNotifier::activated, this, [this] { DrainEngineEvents(); });
  }
  connect(&clock_, &StationClock::timeout, this, &Station::OnTimer);
  connect(&panel_.callsign, &Control::changed, this, [this] {
    panel_.settings.callsign = panel_.callsign.Text().toUpper().left(255).toStdString();
  });
  connect(&panel_.drive, &Control::changed, this, &Station::OnDriveChanged);
  connect(&panel_.freq, &Control::changed, this, &Station::FollowPlanRule);
  connect(&panel_.shift, &Control::changed, this, &Station::FollowPlanRule);
  connect(&plan_, &ChannelPlanModel::changed, this, [this] {
    if (engine_ && plan_.Running()) emit runPlanChanged(plan_.RunPlan());
  });
}

Station::~Station() {
  // The log's reader goes before the web link, because the stop below still writes log lines and
  // the server is gone by then.
  log_.SetReader({});
  web_.reset();
  if (!engine_) return;
  // Nobody is left to wait for the engine's last event: stop it here and now. Its
  // thread never waits for this one, so the join ends once the card has played out.
  OnStop();
  // If the drain in OnStop brought the engine's last event, engine_ is already null. Otherwise the
  // join waits for the thread, the drain applies its last event, and that runs FinishStop. The
  // inner check finishes the stop by hand if engine_ is still set after that.
  if (engine_) {
    engine_->RequestStop();
    engine_->Join();
    DrainEngineEvents();
    if (engine_) FinishStop();
  }
}

void Station::Initialise(const StationOptions& options) {
  startOptions_ = options;
  startOptions_.sends.clear();  // the files themselves are of no further use
  // Settings defaults, in the order of the window's initialisation.
  OperatorSettings& s = panel_.settings;
  panel_.freq.SetText("1000");
  panel_.shift.SetText("100");
  s.channelSpacing = 100;
  ChooseSampleRate(8000);
  OnModeClicked(MODE_BPSK);
  s.snrDb = 60.0;
  s.epochValue = 1;
  s.noiseFiltered = 1;
  // The command line's values are the fields' initial values, not clicks.
  panel_.freq.SetText(QString::fromStdString(options.freqText));
  panel_.shift.SetText(QString::fromStdString(options.shiftText));
  ChooseSampleRate(options.settings.sampleRate);
  if (options.settings.operatorMode != MODE_BPSK) OnModeClicked(options.settings.operatorMode);
  s.snrDb = options.settings.snrDb;
  s.driftRate = options.settings.driftRate;
  s.driftRange = options.settings.driftRange;
  s.alignedPhases = options.settings.alignedPhases;
  panel_.drive.SetText(QString::number(BoundDrive(options.settings.driveDb), 'f', 1));
  s.banHours = options.settings.banHours;
  ApplySettingSetters(s);

  clock_.SetTimer(kClockTimer, 1000);
  clock_.SetTimer(kScheduleTimer, 1000);

  for (int n = 1; n <= kChannelCount; ++n) QDir().mkdir(QString("Channel-%1").arg(n));
  QDir().mkdir(OperatorLog::kDirectory);
  for (const std::string& note : options.notes) log_.WriteLog(QByteArray::fromStdString(note));

  master_.ProcessListBoxCommand("$Reload");

  for (const char* line : kExampleCommands) panel_.commandCombo.AddString(line);

  panel_.callsign.SetText(QString::fromStdString(options.settings.callsign));
  panel_.callsign.SetReadOnly(false);
  s.callsign = options.settings.callsign;

  panel_.card.ResetContent();
  panel_.card.AddString("-1 Auto");
  const std::vector<OutputDeviceInfo> devices = wiring_.cards ? wiring_.cards() : std::vector<OutputDeviceInfo>{};
  if (devices.empty()) {
    for (int n = 1; n <= 4; ++n) panel_.card.AddString(QString::number(n));
  } else {
    for (const OutputDeviceInfo& device : devices) panel_.card.AddString(QString::fromStdString(CardTextOf(device)));
  }
  panel_.card.SetCurSel(0);
  if (options.cardText != "-1 Auto") panel_.card.SetText(QString::fromStdString(options.cardText));
  for (int c = 0; c < kChannelCount; ++c) panel_.SetChannelStatusIcon(c, STATUS_OFF);
  PttSetting ptt;
  std::string why;
  if (ParsePttSetting(options.pttText, ptt, why)) SetPttFields(panel_, ptt);
  ReadPlan();
  StartWeb(options);
}

WebServer* Station::Web() { return web_ ? &web_->Server() : nullptr; }

void Station::StartWeb(const StationOptions& options) {
  if (options.webAddress.empty()) return;
  WebServerSettings settings;
  QString why;
  if (!ParseWebAddress(QString::fromStdString(options.webAddress), settings.address, settings.port, why)) {
    Tell("*Err Web console: " + why + " - not started", true);
    return;
  }
  settings.certFile = QString::fromStdString(options.webCert);
  settings.keyFile = QString::fromStdString(options.webKey);
  settings.insecure = options.webInsecure;
  web_ = std::make_unique<StationWebLink>(*this);
  // The reader is in place before Listen, so that lines logged while the server starts reach it.
  // If Listen fails, the reader is removed before web_ is reset. The mix is connected only once
  // the server listens.
  log_.SetReader([this](const QByteArray& line) {
    if (web_) web_->Server().LogLine(line);
  });
  why = web_->Listen(settings);
  if (why.isEmpty()) {
    connect(this, &Station::mixBlock, web_.get(), &StationWebLink::OnMixBlock);
    return;
  }
  log_.SetReader({});
  web_.reset();
  // The station runs on without it; the operator is told why.
  Tell(why, true);
}

// The rule is what channels without a line of their own follow. It has to be set again whenever
// the frequency, the shift or the mode changes, or plan_ would go on with the old values.
void Station::FollowPlanRule() {
  plan_.SetRule(static_cast<std::uint32_t>(FieldInteger(panel_.freq.Text().toStdString())),
                FieldInteger(panel_.shift.Text().toStdString()), panel_.settings.operatorMode);
}

// Problems in the file go to the log, one line each, and don't stop the caller: OnOK goes on and
// checks the plan that results.
void Station::ReadPlan() {
  for (const QString& problem : plan_.ReadFile(ChannelPlanModel::kFileName))
    log_.WriteLog(QByteArray("*Err ") + ChannelPlanModel::kFileName + " " + problem.toLatin1());
}

void Station::OnSavePlan() {
  if (engine_) return;  // locked while running
  QString why;
  if (!plan_.WriteFile(ChannelPlanModel::kFileName, why)) {
    Tell(QString("*Err %1 not saved: %2").arg(ChannelPlanModel::kFileName, why), true);
    return;
  }
  log_.WriteLog(QString("Channel plan saved: %1, %2")
                    .arg(ChannelPlanModel::kFileName, PlanLineCount(plan_.LineCount()))
                    .toLatin1());
}

void Station::OnReloadPlan() {
  if (engine_) return;
  ReadPlan();
  log_.WriteLog(QString("Channel plan read: %1, %2")
                    .arg(ChannelPlanModel::kFileName, PlanLineCount(plan_.LineCount()))
                    .toLatin1());
}

void Station::OnOK() {
  if (engine_) return;
  // The operator may have edited the file since; edits in the window not saved yet win.
  if (!plan_.Unsaved()) ReadPlan();
  EngineConfig config = MakeEngineConfig(panel_.settings, panel_.freq.Text().toStdString(),
                                         panel_.shift.Text().toStdString(), panel_.card.Text().toStdString());
  plan_.ApplyTo(config);
  const PlanCheck plan = CheckFrequencyPlan(config);
  if (!plan.refusal.empty()) {
    // A plan that cannot work would alias or stack the channels: nothing goes on the air.
    Tell(QString::fromStdString("*Err Run - " + plan.refusal), true);
    return;
  }
  // Looked up here, while the window waits anyway: device numbers change when USB
  // devices come up in another order, names do not.
  const std::vector<OutputDeviceInfo> devices = wiring_.cards ? wiring_.cards() : std::vector<OutputDeviceInfo>{};
  const CardChoice card = ChooseCard(panel_.card.Text().toStdString(), devices);
  if (!card.error.empty()) {
    Tell(QString::fromStdString("*Err Run - " + card.error), true);
    return;
  }
  if (!card.cardText.empty()) panel_.card.SetText(QString::fromStdString(card.cardText));
  config.deviceIndex = card.deviceIndex;
  runDevicesListed_ = !devices.empty();
  runDeviceName_.clear();
  if (card.deviceIndex >= 0 && card.deviceIndex < static_cast<int>(devices.size()))
    runDeviceName_ = QString::fromStdString(devices[card.deviceIndex].name);
  runConfig_ = config;
  planSummary_.clear();
  if (const int lines = plan_.LineCount(); lines > 0) {
    planSummary_ = plan_.Unsaved() ? QString(", plan: %1 not saved").arg(PlanLineCount(lines))
                                   : QString(", plan: %1, %2").arg(ChannelPlanModel::kFileName, PlanLineCount(lines));
  }
  plan_.BeginRun(runConfig_);
  log_.WriteLog("Run: " + RunSummary());
  if (!card.note.empty()) log_.WriteLog(QByteArray::fromStdString(card.note));
  SaveSettings();  // the settings that run
  for (const std::string& warning : plan.warnings) log_.WriteLog(QByteArray::fromStdString(warning));
  // The default is a placeholder that no station may identify with.
  if (QString::fromStdString(panel_.settings.callsign)
          .compare(QString::fromStdString(OperatorSettings{}.callsign), Qt::CaseInsensitive) == 0)
    log_.WriteLog("Warning: no call sign set - the identification will send \"None\"");
  EngineWiring wiring;
  wiring.output = wiring_.output;
  wiring.outbox = &outbox_;
  wiring.beforeFirstBlock = wiring_.beforeFirstBlock;
  wiring.monitor = &monitor_;
  if (keying_.Prepare(PttTextOf(panel_)) && keying_.Active()) {
    wiring.keyTransmitter = [this](bool on) { keying_.Key(on, outbox_); };
  }
  endedSeen_ = false;
  lastRunFailed_ = false;
  engine_ = std::make_unique<CProcThread>(std::move(wiring));
  engine_->Start(runConfig_);
  std::array<ChannelRun, kChannelCount> runs;
  for (int c = 0; c < kChannelCount; ++c) {
    runs[c] = ChannelRun{runConfig_.channels[c].mode, panel_.settings.callsign, runConfig_.channels[c].rsid};
  }
  channels_.Attach(engine_.get(), runs);
  emit runStarted(runConfig_.sampleRate, runConfig_.baseFrequency, runConfig_.channelSpacing, runConfig_.channels);
  SetRunningControls(true);
  // Not yet: opening the card can take seconds, and a caller let in before the engine
  // has set up the channels would lose the welcome and the first typing.
  portsDue_ = true;
}

// Starts from the options given at start-up, so that those without a field on the panel survive,
// then puts the current fields over them.
StationOptions Station::CurrentOptions() const {
  StationOptions o = startOptions_;
  o.settings = panel_.settings;
  o.freqText = panel_.freq.Text().toStdString();
  o.shiftText = panel_.shift.Text().toStdString();
  o.cardText = panel_.card.Text().toStdString();
  o.pttText = PttTextOf(panel_).toStdString();
  return o;
}

// An empty settingsFile means that nothing is kept. A failed write is only logged and doesn't hold
// up the Run.
void Station::SaveSettings() {
  if (wiring_.settingsFile.isEmpty()) return;
  QString why;
  if (!WriteStationIni(wiring_.settingsFile, CurrentOptions(), why))
    log_.WriteLog(("*Err " + wiring_.settingsFile + " " + why + " - the settings are not kept").toLatin1());
}

void Station::OnChannelsReady() {
  if (!portsDue_ || !Producing()) return;
  portsDue_ = false;
  OpenListenPorts();
}

void Station::OpenListenPorts() {
  QString message;
  QList<QByteArray> lines;
  for (int c = 0; c < kChannelCount; ++c) {
    const int port = 6000 + c;
    // The gateway moves the station's ports to its base; the operator reads the real one.
    const int shown = (gateway_ ? wiring_.telnetPortBase : 6000) + c;
    int error = 0;
    const int result = wiring_.ports->OpenListenPort(c, port, error);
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
  // The log gets its own list of lines, because Tell would otherwise fold the whole message into
  // one.
  lines << "Insufficient Resources available, these Telnet ports will not be available to users.";
  Tell(message, false, lines);
}

// Frequencies, rate and mode come from runConfig_, so the lines at Run and at Stop agree on them.
// The drive is read from the settings, which may change during a run, so the Stop line shows the
// last one.
QByteArray Station::RunSummary() const {
  const EngineConfig& c = runConfig_;
  const ModeRow* mode = FindMode(c.homeMode);
  QString output = wiring_.outputName;
  if (output.isEmpty()) {
    output = "Card " + panel_.card.Text();
    // Index -1 is the default output. A known name is added unless the field's text already
    // contains it, and "no such device" appears only if there was a list to look in.
    if (c.deviceIndex == -1) {
      output += " (the default output)";
    } else if (!runDeviceName_.isEmpty()) {
      if (!panel_.card.Text().contains(runDeviceName_)) output += " (" + runDeviceName_ + ")";
    } else if (runDevicesListed_) {
      output += " (no such device)";
    }
  }
  QString telnet = "no telnet";
  if (gateway_) {
    telnet = QString("telnet ports %1-%2").arg(wiring_.telnetPortBase).arg(wiring_.telnetPortBase + kChannelCount - 1);
    if (wiring_.telnetAddress != QHostAddress(QHostAddress::Any)) telnet += " on " + wiring_.telnetAddress.toString();
  }
  // The texts go into a single arg call, which replaces all its markers at once: a "%1" inside a
  // device name is then not taken for a marker, as it would be in a chain of calls.
  return QString("%1 Hz %2, Freq %3 Hz, Shift %4 Hz, drive %5 dB, %6, PTT %7, %8%9")
      .arg(c.sampleRate)
      .arg(mode ? mode->name : "?")
      .arg(c.baseFrequency)
      .arg(c.channelSpacing)
      .arg(QString::number(panel_.settings.driveDb, 'f', 1))
      .arg(output, PttTextOf(panel_), telnet, planSummary_)
      .toLatin1();
}

// A value out of range is bounded in the settings while the field keeps what was typed. An
// unchanged value returns early and logs nothing. During a run the engine gets the new drive at
// once; while a stop is under way only the settings take it.
void Station::OnDriveChanged() {
  bool ok = false;
  const double db = panel_.drive.Text().toDouble(&ok);
  if (!ok) return;  // half typed
  const double bounded = BoundDrive(db);
  if (bounded == panel_.settings.driveDb) return;
  panel_.settings.driveDb = bounded;
  if (!engine_ || stopping_) return;
  engine_->SetDrive(bounded);
  log_.WriteLog("Drive " + QByteArray::number(bounded, 'f', 1) + " dB");
}

void Station::OnSave() {
  // What the operator saw when pressing Save, whatever the list does while the box is open.
  const QStringList lines = master_.LinesToSave();
  if (!QFile::exists(MasterCommands::kMasterFile)) {
    SaveMasterList(lines);
    return;
  }
  if (!wiring_.ask) {
    log_.WriteLog("Master.lst is kept: nobody to ask whether to replace it");
    return;
  }
  // The answer may come after the station is destroyed; the pointer is then null and nothing is
  // written. The lines are captured by value for the same reason.
  QPointer<Station> self(this);
  wiring_.ask(QString("Replace Master.lst with the %1 lines of the master list?").arg(lines.size()),
              [self, lines](bool yes) {
                if (self && yes) self->SaveMasterList(lines);
              });
}

void Station::SaveMasterList(const QStringList& lines) {
  QString why;
  if (!MasterCommands::WriteMasterFile(lines, why)) {
    Tell("*Err Save Master.lst - " + why, true);
    return;
  }
  log_.WriteLog("Master list saved to Master.lst (" + QByteArray::number(lines.size()) + " lines)");
}

// The log is written first, and also when no message box is wired, so a message leaves a trace
// either way.
void Station::Tell(const QString& text, bool error, const QList<QByteArray>& logLines) {
  if (logLines.isEmpty()) {
    // A text of several lines is one event: one log line.
    log_.WriteLog(text.simplified().toLatin1());
  } else {
    for (const QByteArray& line : logLines) log_.WriteLog(line);
  }
  if (wiring_.messageBox) wiring_.messageBox(text, error);
}

void Station::OnStop() {
  if (!engine_ || stopping_) return;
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

// Needs engine_ set, which both callers see to. Whatever could queue more text is cleared,
// detached or disabled before RequestStop, so the engine has only what it already holds left to
// play.
void Station::BeginStop() {
  stopping_ = true;
  ChannelsOff();
  for (int c = 0; c < kChannelCount; ++c) {
    schedules_.ClearSchedule(c);
    channels_[c].Clear();
  }
  // From here on nothing reaches a channel: whatever still waits for room is dropped.
  channels_.Detach();
  panel_.stop.SetEnabled(false);
  for (auto& box : panel_.txOn) box.SetEnabled(false);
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
  // After a requested stop BeginStop has already run, and this second half is all that is left.
  FinishStop();
}

void Station::FinishStop() {
  engine_->Join();  // its thread has posted its last event and returns
  keying_.Release();
  ChannelsOff();  // a code taken between the first drain and the clear
  SetRunningControls(false);
  plan_.EndRun();
  engine_.reset();
  for (int c = 0; c < kChannelCount; ++c) wiring_.ports->ResetChannel(c);
  log_.WriteLog("Stop: " + RunSummary());
  stopping_ = false;
  endedSeen_ = false;
  portsDue_ = false;
  emit stopped();
}

void Station::ChannelsOff() {
  for (int c = 0; c < kChannelCount; ++c) {
    panel_.TxOnBox(c).SetChecked(false);
    channels_[c].SetStatus(STATUS_OFF);
    panel_.SetChannelStatusIcon(c, STATUS_OFF);
  }
}

void Station::SetRunningControls(bool running) {
  panel_.callsign.SetReadOnly(running);
  panel_.freq.SetReadOnly(running);
  panel_.shift.SetReadOnly(running);
  panel_.run.SetEnabled(!running);
  panel_.stop.SetEnabled(running);
  for (auto& radio : panel_.modeRadios) radio.SetEnabled(!running);
  for (auto& radio : panel_.rateRadios) radio.SetEnabled(!running);
  panel_.closeCommand.SetEnabled(!running);
  for (Control* c : {static_cast<Control*>(&panel_.pttMethod), &panel_.pttRig, &panel_.pttPort, &panel_.pttBaud})
    c->SetEnabled(!running);
  // The TX ON boxes work both during a run and between runs; BeginStop disables them only while
  // the engine plays out.
  for (auto& box : panel_.txOn) box.SetEnabled(true);
  // The engine disables the Card field itself when it opens the card.
  if (!running) panel_.card.SetEnabled(true);
}

void Station::ChooseSampleRate(int rate) {
  panel_.settings.sampleRate = rate;
  // A rate that isn't among the four in kSampleRates leaves all the radios unchecked.
  for (int r = 0; r < 4; ++r) panel_.rateRadios[r].SetChecked(Panel::kSampleRates[r] == rate);
}

void Station::OnSampleRateClicked(int rate) {
  ChooseSampleRate(rate);
  // Every click, also on the rate already chosen: the band-pass is built for 8000 Hz.
  panel_.settings.noiseFiltered = 0;
}

void Station::OnModeClicked(int mode) {
  panel_.settings.operatorMode = mode;
  const auto modes = Modes();
  for (std::size_t m = 0; m < modes.size(); ++m) panel_.modeRadios[m].SetChecked(modes[m].code == mode);
  FollowPlanRule();
}

void Station::OnTxOnClicked(int channel) { schedules_.TxOnClicked(channel); }

// The clock tick goes on while the station is stopped; the schedules move only during a run with
// Enable checked.
void Station::OnTimer(int id) {
  if (id == kClockTimer) {
    master_.ClockTick();
  } else if (id == kScheduleTimer && panel_.enable.Checked() && Producing()) {
    schedules_.ScheduleTick();
  }
}

void Station::DrainEngineEvents() {
  outbox_.Drain(events_);
  // One block is reused for the whole loop and the signal passes a pointer into it, so a receiver
  // must copy the samples it wants to keep before it returns.
  while (monitor_.Take(monitorBlock_)) {
    const auto& b = monitorBlock_;
    emit mixBlock(b.samples.data(), static_cast<int>(b.samples.size()), b.peak.peak, b.peak.clipped);
  }
}

}  // namespace tarnvik
