#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QRect>

#include "signal/channel_values.h"
#include "window/window_commands.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace tarnvik {

class ChannelPlanDialog;
class MonitorView;
class OperatorLog;
class StationModel;

// The main window: a view of the station's model. Every widget shows what the model
// holds and hands the operator's edits back to it; buttons call the WindowCommands. No
// station logic lives here.
class MainWindow : public QDialog {
  Q_OBJECT
 public:
  // The lines the command field offers to start from.
  static constexpr const char* kExampleCommands[6] = {
      "$Start=1   //Start  and Load Channel 1",        "$Wait=60   //Pauses commanding for x seconds",
      "$Time=mm/dd/yy hh:mm:ss   //Time Kick-off",     "$Stop=1   //Stop Channel 1",
      "$Wrap=1    //Wrap Channel 1 and Close",         "$Kill      //Kill everything (dangerous!"};
  static constexpr const char* kTitle = "Tarnvik 16-Channel PSK31 Multiplexer";
  static constexpr const char* kQuitQuestion = "Quit Tarnvik?";
  static constexpr const char* kRunningText = "The station is running: press Stop before closing the window.";

  MainWindow(StationModel& model, OperatorLog& log, WindowCommands& commands, QWidget* parent = nullptr);

  // The transmit monitor below the channel rows; the front end feeds it the mix.
  MonitorView* Monitor() const { return monitor_; }
  // The plan editor once a row's plan button has opened it; null before.
  ChannelPlanDialog* PlanEditor() const { return planEditor_; }
  // The box that asks whether to quit, or says why the window stays; null when none shows.
  QMessageBox* CloseBox() const { return closeBox_; }

 public slots:
  // Escape asks to close, as the window's close button does.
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
  void ShowMaster();
  void OpenPlanEditor(int c);
  void ShowAbout();
  // Asks once whether to quit while stopped; while running says why the window stays.
  void AskToClose();

  StationModel& model_;
  OperatorLog& log_;
  WindowCommands& commands_;
  double baseX_ = 6;   // pixels per four horizontal dialog units
  double baseY_ = 13;  // pixels per eight vertical dialog units
  QLabel* icons_[kChannelCount] = {};
  QPushButton* planRows_[kChannelCount] = {};
  QListWidget* masterList_ = nullptr;
  QComboBox* commandCombo_ = nullptr;
  ChannelPlanDialog* planEditor_ = nullptr;
  MonitorView* monitor_ = nullptr;
  QPointer<QMessageBox> closeBox_;
  bool closing_ = false;  // the operator said yes: the close goes through
};

}  // namespace tarnvik
