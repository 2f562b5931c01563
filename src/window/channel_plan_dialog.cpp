/*
 * Shows the channel plan as a grid of editors and words single plan lines for display elsewhere.
 * The widgets are only a view: an operator's change is written to the model with SetLine, and the
 * model's changed signal makes ShowPlan refill every row. Refilling must not pass for an edit, so
 * it runs with the editors' signals blocked. Save and Reload are handed to the window commands.
 */
#include "window/channel_plan_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <functional>

#include "window/status_icons.h"
#include "signal/modes.h"

namespace tarnvik {
namespace {

// Trailing zeros are dropped: 1250.0 reads "1250" and 1250.5 reads "1250.5".
QString Hz(double hz) { return QString::number(hz, 'g', 12); }

// The position in Modes() is also the combo box index, because the constructor adds the items in
// that order. An unknown code gives -1, which leaves the combo box with nothing selected.
int ModeIndex(int code) {
  const auto modes = Modes();
  for (std::size_t m = 0; m < modes.size(); ++m) {
    if (modes[m].code == code) return static_cast<int>(m);
  }
  return -1;
}

// Setting a spin box rewrites its text, so an equal value is left alone and a half-typed number
// survives a refresh. The blocker matters because valueChanged leads to Edit, which would give a
// channel of the rule a line of its own.
void ShowValue(QDoubleSpinBox* spin, double value) {
  if (spin->value() == value) return;
  const QSignalBlocker quiet(spin);
  spin->setValue(value);
}

QDoubleSpinBox* NewSpin(double low, double high, double step, const QString& suffix, QWidget* parent) {
  auto* spin = new QDoubleSpinBox(parent);
  spin->setRange(low, high);
  spin->setDecimals(1);
  spin->setSingleStep(step);
  spin->setSuffix(suffix);
  // A value reaches the plan when typed out (Enter, another field), not at every digit.
  spin->setKeyboardTracking(false);
  return spin;
}

}  // namespace

// A level of -6.0 with RSID on reads like "BPSK63 1250, -6 dB, RSID"; a mode code not in the table
// shows as "?".
QString PlanRowText(const ChannelPlan& line) {
  const ModeRow* mode = FindMode(line.mode);
  return QString("%1 %2, %3 dB%4")
      .arg(mode ? mode->name : "?", Hz(line.frequency), QString::number(line.levelDb, 'g', 4),
           line.rsid ? ", RSID" : "");
}

// Channels count from 0 in code and from 1 on screen. A run takes precedence over ownLine in the
// closing remark.
QString PlanRowToolTip(int channel, const ChannelPlan& line, bool ownLine, bool running) {
  const ModeRow* mode = FindMode(line.mode);
  QString text = QString("Channel %1: %2 at %3 Hz, %4 dB, RSID %5")
                     .arg(channel + 1)
                     .arg(mode ? mode->name : "?", Hz(line.frequency), QString::number(line.levelDb, 'g', 4),
                          line.rsid ? "on" : "off");
  if (running) return text + " (this run)";
  return text + (ownLine ? " (its own line)" : " (Freq + (N - 1) x Shift)");
}

// The plan and commands are held by reference and must outlive the dialog.
ChannelPlanDialog::ChannelPlanDialog(ChannelPlanModel& plan, WindowCommands& commands, QWidget* parent)
    : QDialog(parent), plan_(plan), commands_(commands) {
  setObjectName("planDialog");
  setWindowTitle("Channel Plan");
  setWindowIcon(MainIcon());

  auto* grid = new QGridLayout;
  const char* headers[] = {"Ch", "Own line", "Mode", "Frequency", "Level", "RSID"};
  for (int i = 0; i < 6; ++i) grid->addWidget(new QLabel(headers[i], this), 0, i, Qt::AlignHCenter);
  for (int c = 0; c < kChannelCount; ++c) {
    const QString n = QString::number(c + 1);
    Row& row = rows_[c];
    grid->addWidget(new QLabel(n, this), c + 1, 0, Qt::AlignHCenter);
    row.own = new QCheckBox(this);
    row.own->setObjectName("own" + n);
    row.own->setToolTip("A line of its own; unchecked, the channel follows Freq + (N - 1) x Shift in the mode chosen");
    row.mode = new QComboBox(this);
    row.mode->setObjectName("mode" + n);
    for (const ModeRow& m : Modes()) row.mode->addItem(m.name);
    row.frequency = NewSpin(0.0, 25000.0, 10.0, " Hz", this);
    row.frequency->setObjectName("frequency" + n);
    row.level = NewSpin(kMinLevelDb, 0.0, 0.5, " dB", this);
    row.level->setObjectName("level" + n);
    row.rsid = new QCheckBox(this);
    row.rsid->setObjectName("rsid" + n);
    grid->addWidget(row.own, c + 1, 1, Qt::AlignHCenter);
    grid->addWidget(row.mode, c + 1, 2);
    grid->addWidget(row.frequency, c + 1, 3);
    grid->addWidget(row.level, c + 1, 4);
    grid->addWidget(row.rsid, c + 1, 5, Qt::AlignHCenter);

    // The signal clicked comes only from the operator, not from setChecked. Ticking copies the
    // values now in effect into a line of the channel's own; unticking stores no line.
    connect(row.own, &QCheckBox::clicked, this, [this, c](bool own) {
      plan_.SetLine(c, own ? std::optional<ChannelPlan>(plan_.Effective(c)) : std::nullopt);
    });
    connect(row.mode, &QComboBox::activated, this, [this, c](int index) {
      if (index < 0 || index >= static_cast<int>(Modes().size())) return;
      Edit(c, [index](ChannelPlan& line) { line.mode = Modes()[static_cast<std::size_t>(index)].code; });
    });
    // Unlike clicked and activated, valueChanged also fires when code sets the value, hence the
    // blocking in ShowValue.
    connect(row.frequency, &QDoubleSpinBox::valueChanged, this,
            [this, c](double hz) { Edit(c, [hz](ChannelPlan& line) { line.frequency = hz; }); });
    connect(row.level, &QDoubleSpinBox::valueChanged, this,
            [this, c](double db) { Edit(c, [db](ChannelPlan& line) { line.levelDb = db; }); });
    connect(row.rsid, &QCheckBox::clicked, this,
            [this, c](bool on) { Edit(c, [on](ChannelPlan& line) { line.rsid = on; }); });
  }

  note_ = new QLabel(this);
  note_->setObjectName("planNote");
  save_ = new QPushButton("Save", this);
  save_->setObjectName("savePlan");
  save_->setToolTip(QString("Writes the plan to %1 in the station directory").arg(ChannelPlanModel::kFileName));
  reload_ = new QPushButton("Reload", this);
  reload_->setObjectName("reloadPlan");
  reload_->setToolTip(QString("Reads %1 again; edits not saved are dropped").arg(ChannelPlanModel::kFileName));
  auto* close = new QPushButton("Close", this);
  close->setObjectName("closePlan");
  // Enter finishes a typed value; it must not press a button.
  for (QPushButton* button : {save_, reload_, close}) button->setAutoDefault(false);
  connect(save_, &QPushButton::clicked, this, [this] { commands_.OnSavePlan(); });
  connect(reload_, &QPushButton::clicked, this, [this] { commands_.OnReloadPlan(); });
  // Hiding keeps the dialog alive and following the plan, so ShowChannel can bring it back.
  connect(close, &QPushButton::clicked, this, &QDialog::hide);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(note_, 1);
  buttons->addWidget(save_);
  buttons->addWidget(reload_);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  // The signal tells only of later changes, so the first fill is made by hand.
  connect(&plan_, &ChannelPlanModel::changed, this, &ChannelPlanDialog::ShowPlan);
  ShowPlan();
}

// The change works on a copy, and the model receives the complete line in one SetLine call.
// Setting only the level to -3 thus keeps the mode, frequency and RSID that were in effect.
void ChannelPlanDialog::Edit(int channel, const std::function<void(ChannelPlan&)>& change) {
  // Editing a channel of the rule gives it a line of its own, from the rule's values.
  ChannelPlan line = plan_.Effective(channel);
  change(line);
  plan_.SetLine(channel, line);
}

// The tick comes from Line and the values from Shown, so a channel without a line still shows real
// values beside an empty box.
void ChannelPlanDialog::ShowPlan() {
  const bool running = plan_.Running();
  for (int c = 0; c < kChannelCount; ++c) {
    const Row& row = rows_[c];
    const ChannelPlan line = plan_.Shown(c);
    const bool own = plan_.Line(c).has_value();
    {
      // The braces end each blocker early, so the widget can signal again once it is filled.
      const QSignalBlocker quiet(row.own);
      row.own->setChecked(own);
    }
    {
      const QSignalBlocker quiet(row.mode);
      row.mode->setCurrentIndex(ModeIndex(line.mode));
    }
    ShowValue(row.frequency, line.frequency);
    ShowValue(row.level, line.levelDb);
    {
      const QSignalBlocker quiet(row.rsid);
      row.rsid->setChecked(line.rsid);
    }
    // The casts give the braced list a single element type, which the loop needs.
    for (QWidget* editor : {static_cast<QWidget*>(row.own), static_cast<QWidget*>(row.mode),
                            static_cast<QWidget*>(row.frequency), static_cast<QWidget*>(row.level),
                            static_cast<QWidget*>(row.rsid)})
      editor->setEnabled(!running);
  }
  // Save needs unsaved edits, while Reload needs only a stopped station.
  save_->setEnabled(!running && plan_.Unsaved());
  reload_->setEnabled(!running);
  // The run is tested first, so unsaved edits go unmentioned until it ends.
  if (running) {
    note_->setText("Locked while the station runs");
  } else if (plan_.Unsaved()) {
    note_->setText(QString("Edits not saved to %1").arg(ChannelPlanModel::kFileName));
  } else {
    // The plural follows the count: "1 line", but "0 lines" and "3 lines".
    note_->setText(QString("%1 line%2 in %3").arg(plan_.LineCount()).arg(plan_.LineCount() == 1 ? "" : "s").arg(
        ChannelPlanModel::kFileName));
  }
}

// An editor already open is brought to the front. A channel out of range still opens it, but moves
// no focus.
void ChannelPlanDialog::ShowChannel(int channel) {
  show();
  raise();
  activateWindow();
  if (channel >= 0 && channel < kChannelCount) rows_[channel].mode->setFocus();
}

}  // namespace tarnvik
