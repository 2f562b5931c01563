#pragma once

namespace tarnvik {

// What the operator can do in the window. The view calls these; the station does the
// work on the Panel.
class StationCommands {
 public:
  virtual ~StationCommands() = default;

  virtual void OnOK() = 0;    // the Run button and the Enter key
  virtual void OnStop() = 0;  // the Stop button
  // Escape and the window's Close: only while stopped.
  virtual bool CanClose() const = 0;
  virtual void OnSampleRateClicked(int rate) = 0;
  virtual void OnModeClicked(int mode) = 0;
  virtual void OnTxOnClicked(int channel) = 0;
  virtual void OnAdd() = 0;
  virtual void OnDelete() = 0;
  virtual void OnReload() = 0;
  virtual void OnClear() = 0;
  // Writes the master list as it stands to Master.lst, asking first if it would replace it.
  virtual void OnSave() = 0;
  virtual void OnMasterDoubleClick(int index) = 0;
  // The plan editor's buttons: the channel plan to ChannelPlan.ini, and back from it.
  virtual void OnSavePlan() = 0;
  virtual void OnReloadPlan() = 0;
};

}  // namespace tarnvik
