#pragma once

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringList>
#include <functional>
#include <memory>

#include "audio/portaudio_sink.h"
#include "audio/sound_sink.h"
#include "channel/channels.h"
#include "console/panel_events.h"
#include "console/station_commands.h"
#include "console/station_options.h"
#include "console/transmitter_keying.h"
#include "engine/engine_config.h"
#include "engine/engine_outbox.h"
#include "engine/proc_thread.h"
#include "panel/operator_log.h"
#include "panel/panel.h"
#include "panel/station_clock.h"
#include "programming/channel_plan_model.h"
#include "programming/channel_program.h"
#include "programming/channel_schedules.h"
#include "programming/master_commands.h"
#include "programming/remote_users.h"
#include "programming/text_macros.h"
#include "programming/transmit_file.h"
#include "remote/remote_sessions.h"
#include "telnet/listen_ports.h"
#include "telnet/telnet_gateway.h"

namespace tarnvik {

class StationWebLink;
class WebServer;

// What a front end gives its station.
struct StationWiring {
  // Engine thread: the sound sink of one run.
  std::function<std::unique_ptr<SoundSink>()> output;
  // A message for the operator: a box in the window, a stderr line headless. The
  // station writes every message to the operator log itself.
  PanelEvents::MessageBoxFunction messageBox;
  // A question for the operator: a box that returns at once and calls answer(true) for
  // yes once it is answered; none: the answer is no.
  std::function<void(const QString& question, std::function<void(bool yes)> answer)> ask;
  // Tests: key lines of their own instead of the real ones.
  TransmitterKeying::LineFactory pttLines;
  // The output devices, Card "1" first, listed on this thread at start-up and at every
  // Run (where a Card name is looked up); none: the plain numbers, and no name is found.
  std::function<std::vector<OutputDeviceInfo>()> cards;
  // What the output is when it is no card (a WAV file): the Run line names it.
  QString outputName;
  // The backlogs move on when the engine says a ring runs low. The renderer moves them
  // itself, at fixed points of driven time, so that a render never depends on when an
  // event happened to be handled.
  bool feedOnLowWater = true;
  // The telnet gateway: the port of channel 1 (the others follow), 0 for none, and the
  // address it listens on.
  int telnetPortBase = 0;
  QHostAddress telnetAddress = QHostAddress::Any;
  // Tests: ports and remote users of their own instead of the station's.
  ListenPorts* ports = nullptr;
  RemoteUsers* remote = nullptr;
  // The file the settings are kept in (Station.ini) at every Run and by SaveSettings;
  // empty: they are not kept.
  QString settingsFile;
  // Engine thread, renderer: entries for a channel before its first block.
  std::function<void(int channel, CPSKGen& generator, const ChannelPlan& plan)> beforeFirstBlock;
};

// The station on its Panel: start-up, Run and Stop, the radio buttons, the timers,
// and the engine's events. Both front ends and the window drive it. Window thread; it
// never waits for the engine: Stop asks the engine to finish and completes when the
// engine has said that it ended.
class Station : public QObject, public StationCommands {
  Q_OBJECT
 public:
  static constexpr int kClockTimer = MasterCommands::kClockTimer;
  static constexpr int kScheduleTimer = ChannelSchedules::kScheduleTimer;
  static constexpr const char* kExampleCommands[6] = {
      "$Start=1   //Start  and Load Channel 1",        "$Wait=60   //Pauses commanding for x seconds",
      "$Time=mm/dd/yy hh:mm:ss   //Time Kick-off",     "$Stop=1   //Stop Channel 1",
      "$Wrap=1    //Wrap Channel 1 and Close",         "$Kill      //Kill everything (dangerous!"};

  Station(Panel& panel, StationClock& clock, StationWiring wiring, QObject* parent = nullptr);
  // A station that goes while running stops at once and waits for its engine.
  ~Station() override;

  // The window's initialisation, then the command line's values for the fields.
  void Initialise(const StationOptions& options = {});

  // StationCommands
  void OnOK() override;
  // Asks the engine to finish; stopped() follows once it has played out and ended.
  void OnStop() override;
  bool CanClose() const override { return !engine_; }
  void OnSampleRateClicked(int rate) override;
  void OnModeClicked(int mode) override;
  void OnTxOnClicked(int channel) override;
  void OnAdd() override { master_.OnAdd(); }
  void OnDelete() override { master_.OnDelete(); }
  void OnReload() override { master_.OnReload(); }
  void OnClear() override { master_.OnClear(); }
  void OnSave() override;
  void OnMasterDoubleClick(int index) override { master_.OnMasterDoubleClick(index); }
  void OnSavePlan() override;
  void OnReloadPlan() override;

  // The settings as the window holds them, over the ones the station started with.
  StationOptions CurrentOptions() const;
  // Writes them to the settings file, if the station keeps one; a failure is logged.
  void SaveSettings();

  // The engine exists: from Run until a Stop has completed.
  bool Running() const { return engine_ != nullptr; }
  // Stop was asked for and the engine has not yet ended.
  bool Stopping() const { return stopping_; }
  // The engine ended itself after a failure and the station has not yet gone back to
  // its stopped state (it does so as soon as the engine's last event is handled).
  bool EngineEnded() const { return engine_ && engine_->Ended(); }
  // The last run ended because the engine failed, not because Stop was asked for.
  bool LastRunFailed() const { return lastRunFailed_; }
  CProcThread* Engine() const { return engine_.get(); }
  // The configuration the engine runs with (or ran with last).
  const EngineConfig& RunConfig() const { return runConfig_; }
  OperatorLog& Log() { return log_; }
  Panel& PanelModel() { return panel_; }
  const Panel& PanelModel() const { return panel_; }
  StationClock& Clock() { return clock_; }
  // The web console, when the options gave it an address and it listens.
  WebServer* Web();
  TextMacros& Macros() { return macros_; }
  MasterCommands& Master() { return master_; }
  TransmitterKeying& Keying() { return keying_; }
  PanelEvents& Events() { return events_; }
  // The remote users, whichever interface they come by.
  RemoteSessions& Remote() { return remote_; }
  // Their telnet interface; none without a telnet port.
  TelnetGateway* Gateway() { return gateway_.get(); }
  Channels& ChannelControls() { return channels_; }
  ChannelPrograms& Programs() { return programs_; }
  ChannelPlanModel& Plan() { return plan_; }
  // Applies what the engine has posted.
  void DrainEngineEvents();
  // The mix as the engine wrote it, for the transmit monitor and the peak figures.
  MonitorTap& Monitor() { return monitor_; }

 signals:
  // A block of the mix, once the engine has written it (window thread).
  void mixBlock(const float* samples, int count, int peak, bool clipped);
  // Run: the engine starts with this plan (the monitor's scale and markers).
  void runStarted(int sampleRate, std::uint32_t base, std::int32_t spacing, const tarnvik::ChannelPlans& plan);
  // A channel's line of the run's plan changed ($Mode).
  void runPlanChanged(const tarnvik::ChannelPlans& plan);
  // Stop has completed: the engine is gone and the controls are those of a stopped station.
  void stopped();

 private:
  void OnTimer(int id);
  void OnDriveChanged();
  void SaveMasterList(const QStringList& lines);
  void FollowPlanRule();
  // ChannelPlan.ini into the plan, its faults into the log.
  void ReadPlan();
  void OnChannelsReady();
  void OnEngineEnded();
  // Stop's first half: channels off and detached, the engine asked to finish.
  void BeginStop();
  void FinishStop();
  // A message for the operator: the box, and the log lines it makes (one line per line
  // of the text unless given).
  void Tell(const QString& text, bool error, const QList<QByteArray>& logLines = {});
  void ChooseSampleRate(int rate);
  void ChannelsOff();
  void SetRunningControls(bool running);
  void OpenListenPorts();
  void StartWeb(const StationOptions& options);
  // The Run and Stop lines: what the station runs with.
  QByteArray RunSummary() const;
  bool Producing() const { return engine_ && !stopping_; }

  Panel& panel_;
  StationClock& clock_;
  StationWiring wiring_;
  OperatorLog log_;
  TextMacros macros_;  // the one escape flag of the station
  Channels channels_;
  ChannelPrograms programs_;
  ChannelPlanModel plan_;
  RemoteSessions remote_;
  std::unique_ptr<TelnetGateway> gateway_;
  ProgrammingContext context_;
  TransmitFile transmit_;
  ChannelSchedules schedules_;
  MasterCommands master_;
  EngineOutbox outbox_;
  MonitorTap monitor_;
  MonitorTap::Block monitorBlock_;
  PanelEvents events_;
  TransmitterKeying keying_;
  QSocketNotifier* wake_ = nullptr;
  NoListenPorts noPorts_;
  bool stopping_ = false;
  bool portsDue_ = false;  // Run's telnet ports, to open once the engine has set up the channels
  bool endedSeen_ = false;  // the engine's last event of the run has been handled
  bool lastRunFailed_ = false;
  StationOptions startOptions_;  // as Initialise got them
  EngineConfig runConfig_;
  // The device the Card of the last Run selected, for its Run and Stop lines; empty
  // when no device list was at hand or it had no such device.
  QString runDeviceName_;
  bool runDevicesListed_ = false;
  QString planSummary_;  // the Run line's words on the plan
  std::unique_ptr<CProcThread> engine_;
  // Goes first: it reads the station to the end.
  std::unique_ptr<StationWebLink> web_;
};

}  // namespace tarnvik
