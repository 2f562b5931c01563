#pragma once

#include <QDialog>
#include <QRect>

#include "console/station_commands.h"
#include "panel/panel.h"
#include "programming/channel_plan_model.h"
#include "programming/channel_program.h"

class QLabel;
class QPushButton;

namespace tarnvik {

class ChannelPlanDialog;
class MonitorView;

// The main window: a view of the Panel. Every widget shows its Panel control and writes
// the operator's edits back to it; buttons call the StationCommands. No station logic.
class CTarnvikDlg : public QDialog {
  Q_OBJECT
 public:
  CTarnvikDlg(Panel& panel, StationCommands& commands, ChannelPrograms& programs, ChannelPlanModel& plan,
              QWidget* parent = nullptr);

  // The transmit monitor below the channel rows; the front end feeds it the mix.
  MonitorView* Monitor() const { return monitor_; }
  // The plan editor once a row's plan button has opened it; null before.
  ChannelPlanDialog* PlanEditor() const { return planEditor_; }

 public slots:
  // Escape ends the window only while the station allows it.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Linux has no system menu to carry "About Tarnvik...": the window background does.
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // Dialog units to pixels: a quarter of the font's mean letter width and an eighth of its
  // height, widened where the window's texts need more.
  QRect Units(int x, int y, int width, int height) const;
  QPoint Units(int x, int y) const;

  void BuildTop();
  void BuildMode();
  void BuildFrequency();
  void BuildSampleRate();
  void BuildMaster();
  void BuildChannels();
  void BuildMonitor();
  void BuildPtt();
  void ShowIcon(int c);
  void ShowPlanRows();
  void OpenPlanEditor(int c);
  void ShowAbout();

  Panel& panel_;
  StationCommands& commands_;
  ChannelPrograms& programs_;
  ChannelPlanModel& plan_;
  double baseX_ = 6;   // pixels per four horizontal dialog units
  double baseY_ = 13;  // pixels per eight vertical dialog units
  QLabel* icons_[Panel::kChannels] = {};
  QPushButton* planRows_[Panel::kChannels] = {};
  ChannelPlanDialog* planEditor_ = nullptr;
  MonitorView* monitor_ = nullptr;
};

}  // namespace tarnvik
