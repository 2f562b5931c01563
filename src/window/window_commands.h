#pragma once

namespace tarnvik {

// What the operator can do in the window beyond editing the station's model. The view
// calls these; the station and its programming do the work.
class WindowCommands {
 public:
  virtual ~WindowCommands() = default;

  virtual void OnRun() = 0;   // the Run button and the Enter key
  virtual void OnStop() = 0;  // the Stop button
  // The window may close only while the station is stopped.
  virtual bool CanClose() const = 0;
  virtual void OnSampleRateClicked(int rate) = 0;
  virtual void OnModeClicked(int mode) = 0;
  // The operator's click on a channel's TX ON box, with the state it asks for.
  virtual void OnTxOnClicked(int channel, bool on) = 0;
  // Master.lst and Timetable.lst read again.
  virtual void OnReload() = 0;
  // Writes the master script to Master.lst, asking first if it would replace it.
  virtual void OnSave() = 0;
  // The plan editor's buttons: the channel plan to ChannelPlan.ini, and back from it.
  virtual void OnSavePlan() = 0;
  virtual void OnReloadPlan() = 0;
};

}  // namespace tarnvik
