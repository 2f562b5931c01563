#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <functional>
#include <memory>

#include "audio/portaudio_sink.h"
#include "audio/sound_sink.h"
#include "channel/channels.h"
#include "engine/engine_config.h"
#include "engine/engine_outbox.h"
#include "engine/engine_thread.h"
#include "station/air_record.h"
#include "station/listen_ports.h"
#include "station/operator_log.h"
#include "station/station_clock.h"
#include "station/station_events.h"
#include "station/station_files.h"
#include "station/station_model.h"
#include "station/station_options.h"
#include "station/transmitter_keying.h"

namespace tarnvik {

// What a front end gives its station.
struct StationWiring {
  // The station's directory: every file it reads or writes is in it.
  StationFiles files;
  // Engine thread: the sound sink of one run.
  decltype(EngineWiring::output) output;
  // A message for the operator: a box in the window, a stderr line headless. The
  // station writes every message to the operator log itself.
  StationEvents::MessageBoxFunction messageBox;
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
  // The telnet ports the Run line names: the port of channel 1 (the others follow), 0
  // for none, and the address they listen on (empty: every address).
  int telnetPortBase = 0;
  QString telnetAddress;
  // Keep the settings in Station.ini at every Run and by SaveSettings.
  bool keepSettings = false;
  // Warnings that Run adds to its own, read afresh at every Run (the telnet codes).
  std::function<QList<QByteArray>()> runWarnings;
  // Engine thread, renderer: entries for a channel before its first block.
  std::function<void(int channel, SignalChannel& generator, const ChannelPlan& plan)> beforeFirstBlock;
  // Tests: the unit of the waits between tries to open a card again that failed while
  // running (1, 2, 4 ... 30 of them).
  std::chrono::milliseconds cardRetryUnit = kCardRetryUnit;
};

// The station: its model, its log and clock, Run and Stop, the engine and the engine's
// events. The front ends, the window and the web console drive it; the channel
// programming and the remote users work on its model and its channels. Window thread; it
// never waits for the engine: Stop asks the engine to finish and completes when the
// engine has said that it ended.
class Station : public QObject {
  Q_OBJECT
 public:
  Station(StationClock& clock, StationWiring wiring, QObject* parent = nullptr);
  // A station that goes while running stops at once and waits for its engine.
  ~Station() override { Shutdown(); }
  // The same, for an owner whose parts the stop still reaches (the listen ports).
  void Shutdown();

  // The settings from the options, the station's folders and the plan. afterFolders runs
  // once the folders are there, before the plan is read (the master script loads there).
  void Initialise(const StationOptions& options = {}, const std::function<void()>& afterFolders = {});

  // Run: checks the plan and the card, starts the engine; refused with a message.
  void Run();
  // Asks the engine to finish; stopped() follows once it has played out and ended. The
  // Stop line names the reason when one is given ("SIGTERM").
  void Stop(const QByteArray& reason = {});
  bool CanClose() const { return !engine_; }
  // The operator's sample rate or mode (the radio buttons).
  void ChooseSampleRate(int rate);
  void ChooseMode(int mode);
  // Writes the master script as loaded and edited to Master.lst, asking first if it would
  // replace the file.
  void SaveMaster();
  // The plan editor's buttons: the channel plan to ChannelPlan.ini, and back from it.
  void SavePlan();
  void ReloadPlan();
  // The ports to open once the engine has set up the channels, and to reset at Stop.
  void SetListenPorts(ListenPorts* ports) { ports_ = ports ? ports : &noPorts_; }

  // The settings as the model holds them, over the ones the station started with.
  StationOptions CurrentOptions() const;
  // Writes them to Station.ini, if the station keeps it; a failure is logged.
  void SaveSettings();

  // The engine exists: from Run until a Stop has completed.
  bool Running() const { return engine_ != nullptr; }
  // Stop was asked for and the engine has not yet ended.
  bool Stopping() const { return stopping_; }
  // Running and not stopping: what producers may send goes on the air (while the card is
  // away, once it is back).
  bool Producing() const { return engine_ && !stopping_; }
  // Producing, and the card plays: the channels' programming moves on.
  bool OnAir() const { return Producing() && !model_.CardAway(); }
  // The engine ended itself after a failure and the station has not yet gone back to
  // its stopped state (it does so as soon as the engine's last event is handled).
  bool EngineEnded() const { return engine_ && engine_->Ended(); }
  // The last run ended because the engine failed, not because Stop was asked for.
  bool LastRunFailed() const { return lastRunFailed_; }
  EngineThread* Engine() const { return engine_.get(); }
  // The configuration the engine runs with (or ran with last).
  const EngineConfig& RunConfig() const { return runConfig_; }
  const StationFiles& Files() const { return wiring_.files; }
  StationModel& Model() { return model_; }
  const StationModel& Model() const { return model_; }
  OperatorLog& Log() { return log_; }
  // What went on the air, and who put it there.
  AirRecord& Air() { return air_; }
  StationClock& Clock() { return clock_; }
  TransmitterKeying& Keying() { return keying_; }
  StationEvents& Events() { return events_; }
  Channels& ChannelControls() { return channels_; }
  ChannelPrograms& Programs() { return model_.Programs(); }
  ChannelPlanModel& Plan() { return model_.Plan(); }
  // Applies what the engine has posted.
  void DrainEngineEvents();
  // The mix as the engine wrote it, for the transmit monitor and the peak figures.
  MonitorTap& Monitor() { return monitor_; }
  // A message for the operator: the box, and the log lines it makes (one line per line
  // of the text unless given).
  void Tell(const QString& text, bool error, const QList<QByteArray>& logLines = {});

 signals:
  // A block of the mix, once the engine has written it (window thread).
  void mixBlock(const float* samples, int count, int peak, bool clipped);
  // Run: the engine starts with this plan (the monitor's scale and markers).
  void runStarted(int sampleRate, std::uint32_t base, std::int32_t spacing, const tarnvik::ChannelPlans& plan);
  // A channel's line of the run's plan changed ($Mode).
  void runPlanChanged(const tarnvik::ChannelPlans& plan);
  // Every character as the engine takes it out of a channel's queue: the transmit echo.
  void characterSent(int channel, std::uint8_t character);
  // Stop has completed: the engine is gone and the model is that of a stopped station.
  void stopped();
  // The engine has set up the run's channels: they take what producers give them.
  void channelsReady();

 private:
  void OnDriveChanged();
  void SaveMasterList(const QStringList& lines);
  void FollowPlanRule();
  // Run's refusal: which of the channels it names have their tones from Freq and Shift.
  QString RuleNote(const EngineConfig& config, const std::vector<int>& channels) const;
  // ChannelPlan.ini into the plan, its faults into the log.
  void ReadPlan();
  void OnChannelsReady();
  void OnEngineEnded();
  // The card that failed while running: the log, the model and the master script's waits.
  void OnCardLost(const char* failure);
  void OnCardRetried(int tries, const char* why, int nextMs);
  void OnCardBack(int tries, int device);
  // Stop's first half: channels off and detached, the engine asked to finish.
  void BeginStop();
  void FinishStop();
  void ChannelsOff();
  void OpenListenPorts();
  // The Run and Stop lines: what the station runs with.
  QByteArray RunSummary() const;

  StationClock& clock_;
  StationWiring wiring_;
  StationModel model_;
  OperatorLog log_;
  AirRecord air_;
  Channels channels_;
  EngineOutbox outbox_;
  MonitorTap monitor_;
  MonitorTap::Block monitorBlock_;
  StationEvents events_;
  TransmitterKeying keying_;
  QSocketNotifier* wake_ = nullptr;
  NoListenPorts noPorts_;
  ListenPorts* ports_ = &noPorts_;
  double driveDb_ = 0.0;  // the drive the engine has
  bool stopping_ = false;
  bool portsDue_ = false;  // Run's telnet ports, to open once the engine has set up the channels
  bool endedSeen_ = false;  // the engine's last event of the run has been handled
  bool lastRunFailed_ = false;
  QByteArray stopReason_;
  StationOptions startOptions_;  // as Initialise got them
  EngineConfig runConfig_;
  // The device the Card of the last Run selected, for its Run and Stop lines; empty
  // when no device list was at hand or it had no such device.
  QString runDeviceName_;
  bool runDevicesListed_ = false;
  QString planSummary_;  // the Run line's words on the plan
  QDateTime cardTryLogged_;  // when a try to open the card again was logged last
  std::unique_ptr<EngineThread> engine_;
};

}  // namespace tarnvik
