#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "window/window_commands.h"
#include "station/channel_plan_model.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace tarnvik {

// "BPSK63 1250": a channel's mode and tone, as its row in the window shows them.
QString PlanRowText(const ChannelPlan& line);
// The same with the level and RSID, and where the line comes from.
QString PlanRowToolTip(int channel, const ChannelPlan& line, bool ownLine, bool running);

// The plan editor: a view of the channel plan, one row per channel (a line of its own or
// the rule, mode, frequency, level, RSID), with Save and Reload. Not modal: the station
// goes on while it is open. Locked while the station runs; it then shows the run's plan.
class ChannelPlanDialog : public QDialog {
  Q_OBJECT
 public:
  ChannelPlanDialog(ChannelPlanModel& plan, WindowCommands& commands, QWidget* parent = nullptr);

  // Shows the editor with the channel's row to hand.
  void ShowChannel(int channel);

 private:
  struct Row {
    QCheckBox* own;
    QComboBox* mode;
    QDoubleSpinBox* frequency;
    QDoubleSpinBox* level;
    QCheckBox* rsid;
  };
  void ShowPlan();
  // The channel's line with the operator's change.
  void Edit(int channel, const std::function<void(ChannelPlan&)>& change);

  ChannelPlanModel& plan_;
  WindowCommands& commands_;
  Row rows_[kChannelCount] = {};
  QLabel* note_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* reload_ = nullptr;
};

}  // namespace tarnvik
