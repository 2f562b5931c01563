#pragma once

#include <QObject>
#include <memory>

#include "programming/station_programming.h"
#include "programming/text_macros.h"
#include "remote/remote_sessions.h"
#include "station/station.h"
#include "telnet/telnet_gateway.h"
#include "window/window_commands.h"

namespace tarnvik {

class MetricsEndpoint;
class MetricsListener;
class StationMetrics;
class StationWebLink;
class WebServer;

// What a front end adds to the station's own wiring: the remote users' doors.
struct AssemblyWiring {
  // The telnet gateway: the port of channel 1 (the others follow), 0 for none, and the
  // address it listens on (empty: every address).
  int telnetPortBase = 0;
  QString telnetAddress;
  // Tests: ports and remote users of their own instead of the gateway's.
  ListenPorts* ports = nullptr;
  RemoteUsers* remote = nullptr;
  // A caller still not logged in after this long is let go (0: never).
  int loginGraceMs = RemoteSessions::kLoginGraceMs;
};

// The whole station as a front end runs it: the station with its model, the channel
// programming on its clock, the remote users, the telnet gateway and the web console,
// made and wired in the order they need each other. It carries out the window's
// commands. Window thread.
class StationAssembly : public QObject, public WindowCommands {
  Q_OBJECT
 public:
  StationAssembly(StationClock& clock, StationWiring wiring, AssemblyWiring doors = {}, QObject* parent = nullptr);
  ~StationAssembly() override;

  // Start-up: the station's settings and folders, the master script and the timetable,
  // the plan, then the web console and the metrics when the options give them an address.
  void Initialise(const StationOptions& options = {});

  // WindowCommands
  void OnRun() override { station_.Run(); }
  void OnStop() override { station_.Stop(); }
  bool CanClose() const override { return station_.CanClose(); }
  void OnSampleRateClicked(int rate) override { station_.ChooseSampleRate(rate); }
  void OnModeClicked(int mode) override { station_.ChooseMode(mode); }
  void OnTxOnClicked(int channel, bool on) override { programming_.Schedules().SwitchByHand(channel, on); }
  void OnReload() override { programming_.Master().Reload(); }
  void OnSave() override { station_.SaveMaster(); }
  void OnSavePlan() override { station_.SavePlan(); }
  void OnReloadPlan() override { station_.ReloadPlan(); }
  // SIGHUP: the master script and the timetable read again, and the channel plan for a
  // station that is stopped (a run keeps its plan); each said in the log.
  void ReloadFiles();

  Station& Core() { return station_; }
  StationModel& Model() { return station_.Model(); }
  OperatorLog& Log() { return station_.Log(); }
  StationProgramming& Programming() { return programming_; }
  MasterCommands& Master() { return programming_.Master(); }
  TextMacros& Macros() { return macros_; }
  // The remote users, whichever door they come by.
  RemoteSessions& Remote() { return remote_; }
  // Their telnet door; none without a telnet port.
  TelnetGateway* Gateway() { return gateway_.get(); }
  // The web console, when the options gave it an address and it listens.
  WebServer* Web();
  // The station's figures, when the web console or the metrics listener serves them.
  StationMetrics* Metrics() { return metrics_.get(); }
  // The metrics listener's port; 0 when it does not listen.
  quint16 MetricsPort() const;

  // The station's own, for the front ends and the tests.
  bool Running() const { return station_.Running(); }
  bool Stopping() const { return station_.Stopping(); }
  bool EngineEnded() const { return station_.EngineEnded(); }
  bool LastRunFailed() const { return station_.LastRunFailed(); }
  EngineThread* Engine() const { return station_.Engine(); }
  void DrainEngineEvents() { station_.DrainEngineEvents(); }
  Channels& ChannelControls() { return station_.ChannelControls(); }
  ChannelPrograms& Programs() { return station_.Programs(); }
  ChannelPlanModel& Plan() { return station_.Plan(); }

 private:
  void StartWeb(const StationOptions& options);
  void StartMetrics(const StationOptions& options);

  Station station_;
  TextMacros macros_;  // the one escape flag of the station
  RemoteSessions remote_;
  std::unique_ptr<TelnetGateway> gateway_;
  StationProgramming programming_;
  // These go first: they read the station to the end.
  std::unique_ptr<StationMetrics> metrics_;
  std::unique_ptr<MetricsEndpoint> metricsEndpoint_;
  std::unique_ptr<StationWebLink> web_;
  std::unique_ptr<MetricsListener> metricsListener_;
};

}  // namespace tarnvik
