/*
 * Drives the real main window with simulated keys and clicks, against a real StationModel and a
 * fake station. A change goes one of two ways: the test changes the model and looks at the
 * widgets, or it works a widget and looks at the model or at the commands the fake recorded. The
 * fixture builds the model, log, fake and window anew for each test, and all of them share that
 * one model. Two tests stand apart from the fixture: one examines the pixels of the status icons,
 * the other renders an example station and saves a picture when an environment variable asks for
 * it. main picks a display platform before the application object exists.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QDoubleSpinBox>
#include <QTemporaryDir>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/render_front_end.h"
#include "app/station_assembly.h"
#include "audio/wav_file.h"
#include "monitor/monitor_view.h"
#include "signal/modes.h"
#include "station/operator_log.h"
#include "station/settings_description.h"
#include "station/station_clock.h"
#include "station/station_model.h"
#include "window/channel_plan_dialog.h"
#include "window/main_window.h"
#include "window/monitor_feed.h"
#include "window/status_icons.h"

namespace tarnvik {
namespace {

// The station's side of the window's commands: recorded, and applied to the model as
// the station would, so that what the window shows afterwards is the model's.
class FakeCommands : public WindowCommands {
 public:
  // Holds a reference, so the model has to outlive this object; the fixture declares the model
  // first for that.
  explicit FakeCommands(StationModel& model) : model_(model) {}

  // One string per call, in order, with the arguments written behind the name, as in
  // "OnTxOnClicked 2 on". Tests clear it between steps and expect it empty where a widget should
  // deal with the model alone.
  std::vector<std::string> calls;
  // The answer CanClose gives. A test sets it to false to play a running station without touching
  // the model's phase.
  bool canClose = true;

  void OnRun() override { calls.push_back("OnRun"); }
  void OnStop() override { calls.push_back("OnStop"); }
  bool CanClose() const override { return canClose; }
  void OnSampleRateClicked(int rate) override {
    calls.push_back("OnSampleRateClicked " + std::to_string(rate));
    // The settings are copied, changed in one field and stored whole, so the other fields keep
    // their values.
    OperatorSettings s = model_.Settings();
    s.sampleRate = rate;
    model_.SetSettings(s);
  }
  // Takes the mode's code, not its place in the list: a click on "qpsk" arrives as -5.
  void OnModeClicked(int mode) override {
    calls.push_back("OnModeClicked " + std::to_string(mode));
    OperatorSettings s = model_.Settings();
    s.operatorMode = mode;
    model_.SetSettings(s);
  }
  // Channels count from 0 here, while widget names count from 1: the box txOn3 arrives as 2.
  void OnTxOnClicked(int c, bool on) override {
    calls.push_back("OnTxOnClicked " + std::to_string(c) + (on ? " on" : " off"));
    model_.SetTxOn(c, on);
  }
  // This and the three below record the call and leave the model as it is, so a test that presses
  // Save or Reload still has its own data afterwards.
  void OnReload() override { calls.push_back("OnReload"); }
  void OnSave() override { calls.push_back("OnSave"); }
  void OnSavePlan() override { calls.push_back("OnSavePlan"); }
  void OnReloadPlan() override { calls.push_back("OnReloadPlan"); }

 private:
  StationModel& model_;
};

using Calls = std::vector<std::string>;

// Turns a mode's code into its position in Modes(), which is also its item number in the plan
// editor's mode box. An unknown code records a failure and gives 0, so the test runs on with a
// valid index.
int ModeIndex(int code) {
  const auto modes = Modes();
  for (std::size_t m = 0; m < modes.size(); ++m)
    if (modes[m].code == code) return static_cast<int>(m);
  ADD_FAILURE() << "no mode " << code;
  return 0;
}

// Icons are compared as images because a QPixmap has no comparison by content. A cleared label
// gives a null image.
QImage ImageOf(const QLabel* label) { return label->pixmap().toImage(); }

class Window : public testing::Test {
 protected:
  // Focus and key events need an active window, so each test starts by showing the window and
  // waiting until it is active.
  Window() {
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  template <typename W = QWidget>
  W* Find(const QString& name) {
    // A missing name, or a widget of another class under that name, is recorded as a failure with
    // the name in it, and null is returned. Tests that use the result in several places stop with
    // ASSERT_NE.
    W* widget = window.findChild<W*>(name);
    if (!widget) ADD_FAILURE() << "no " << name.toStdString();
    return widget;
  }

  // Where the keyboard goes when the operator is in this widget.
  QWidget* KeyTarget(const QString& name) {
    // Returns the widget that really holds the focus, which may differ from the named one when the
    // focus is passed on. Without such a widget the window itself is returned, so the caller has a
    // valid target for its keys.
    QWidget* widget = Find(name);
    if (!widget) return &window;
    widget->setFocus();
    return QApplication::focusWidget();
  }

  // The model as the station's start-up leaves it.
  static bool StartUp(StationModel& model) {
    // Fills the card list. The return value exists so that the call can stand as a member's
    // initialiser.
    model.SetCards({"-1 Auto", "1", "2", "3", "4"});
    return true;
  }

  // The order of the members matters, because they are built from top to bottom and destroyed in
  // reverse. The log needs the clock and the directory, and the window needs the model, the log
  // and the commands.
  QTemporaryDir dir;
  // The clock is set to noon, which is why the log lines expected below begin with "12:00:00 > ".
  DrivenClock clock{QDateTime(QDate(2026, 12, 18), QTime(12, 0))};
  OperatorLog log{clock, dir.path()};
  StationModel model;
  // Runs StartUp between the construction of the model and that of the window, so the window is
  // built on a model that already has its cards.
  bool started = StartUp(model);
  ChannelPrograms& programs = model.Programs();
  ChannelPlanModel& plan = model.Plan();
  FakeCommands commands{model};
  MainWindow window{model, log, commands};
};

// The text an operator reads in a widget, whichever of the three kinds it is. Anything else, such
// as a list, gives an empty string, which is what the table of starting states expects for the
// lists.
QString Shown(const QWidget* widget) {
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
  if (auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->currentText();
  return {};
}

TEST_F(Window, ShowsEveryControlWithItsLabelAndStartingState) {
  struct Row {
    QString name, shown;
    bool enabled, checked;
  };
  // Each row gives the object name, the text, and whether the widget is enabled and checked before
  // anything has happened. Stop is the one control greyed at the start; BPSK31 and the rate of
  // 8000 are the ones checked.
  std::vector<Row> rows = {
      {"callsign", "None", true, false},   {"run", "Run", true, false},         {"stop", "Stop", false, false},
      {"clock", "", true, false},          {"bpsk", "BPSK31", true, true},      {"qpsk", "QPSK31", true, false},
      {"bpsk63", "BPSK63", true, false},   {"qpsk63", "QPSK63", true, false},   {"bpsk125", "BPSK125", true, false},
      {"qpsk125", "QPSK125", true, false}, {"cw", "CW", true, false},
      {"freq", "1000", true, false},
      {"shift", "100", true, false},       {"card", "-1 Auto", true, false},    {"rate8000", "8000", true, true},
      {"rate11025", "11025", true, false}, {"rate22050", "22050", true, false}, {"rate44100", "44100", true, false},
      {"enable", "Enable", true, false},   {"add", "Add", true, false},         {"delete", "Delete", true, false},
      {"reload", "Reload", true, false},   {"clear", "Clear", true, false},     {"save", "Save", true, false},
      {"commandCombo", "", true, false},
      {"masterList", "", true, false},     {"statusList", "", true, false},
  };
  for (int n = 1; n <= kChannelCount; ++n) {
    rows.push_back({QString("txOn%1").arg(n), QString::number(n), true, false});
    rows.push_back({QString("schedule%1").arg(n), "", true, false});
    // The rule's tone for each channel, Freq 1000 plus (n - 1) times Shift 100: channel 1 shows
    // 900 + 100 = 1000 and channel 16 shows 900 + 1600 = 2500.
    rows.push_back({QString("plan%1").arg(n), QString("BPSK31 %1, 0 dB").arg(900 + 100 * n), true, false});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name.toStdString());
    QWidget* widget = Find(row.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(Shown(widget), row.shown);
    EXPECT_EQ(widget->isEnabled(), row.enabled);
    auto* button = qobject_cast<QAbstractButton*>(widget);
    // A widget that is no button counts as not checked, so one column serves all the rows.
    EXPECT_EQ(button && button->isChecked(), row.checked);
  }
  for (int n = 1; n <= kChannelCount; ++n) {
    const QLabel* icon = Find<QLabel>(QString("icon%1").arg(n));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(ImageOf(icon), StatusIconPixmap(STATUS_OFF).toImage()) << n;
  }
  EXPECT_TRUE(Find<QLineEdit>("clock")->isReadOnly());
  for (const char* name : {"enable", "txOn1", "txOn16"})
    EXPECT_EQ(Find(name)->layoutDirection(), Qt::RightToLeft) << name << ": text left of the box";

  // The fixed captions are looked up by their text rather than by object name: the texts of the
  // labels and the titles of the groups go into one list.
  QStringList statics;
  for (const QLabel* label : window.findChildren<QLabel*>())
    if (!label->text().isEmpty()) statics << label->text();
  for (const QGroupBox* group : window.findChildren<QGroupBox*>()) statics << group->title();
  for (const char* text :
       {"CWID Callsign", "T\nX\n\nO\nN", "Individual Channel Schedules and Control", "Mode", "Frequency Control",
        "Freq", "Shift", "Card", "Sample Rate", "Master Command Controller", "Schedule and Transmission Status"})
    EXPECT_TRUE(statics.contains(text)) << text;

  EXPECT_EQ(window.windowTitle(), "Tarnvik 16-Channel PSK31 Multiplexer");
  EXPECT_FALSE(window.windowIcon().isNull());
  // Equal least and greatest sizes mean that the window cannot be resized, which fits with the
  // missing maximise button.
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
  // The default button is the one Return presses; EnterRunsFromEditsAndDropDownLists relies on it.
  EXPECT_TRUE(Find<QPushButton>("run")->isDefault());
}

TEST_F(Window, ChannelRowsRunDownwardAsBoxIconSchedule) {
  // Starts above any possible position, so the first row passes the same test as the others.
  int lastTop = -1;
  for (int n = 1; n <= kChannelCount; ++n) {
    SCOPED_TRACE(n);
    const QRect box = Find(QString("txOn%1").arg(n))->geometry();
    const QRect icon = Find(QString("icon%1").arg(n))->geometry();
    const QRect schedule = Find(QString("schedule%1").arg(n))->geometry();
    EXPECT_GT(box.top(), lastTop);
    EXPECT_LT(box.right(), icon.left());
    EXPECT_LT(icon.right(), schedule.left());
    // Box and schedule may differ in height, so their middles may lie up to half a box apart and
    // still count as one row.
    EXPECT_LE(qAbs(box.center().y() - schedule.center().y()), box.height() / 2);
    lastTop = box.top();
  }
  EXPECT_LT(Find("txOn16")->geometry().bottom(), window.height());
  EXPECT_LT(Find("schedule1")->geometry().right(), Find("masterList")->geometry().left());
}

// Each row ends with its channel's mode and tone, between the schedule and the master
// list, wide enough for the longest of them.
TEST_F(Window, EachRowShowsItsChannelsModeAndToneBesideItsSchedule) {
  for (int n = 1; n <= kChannelCount; ++n) {
    SCOPED_TRACE(n);
    auto* row = Find<QPushButton>(QString("plan%1").arg(n));
    ASSERT_NE(row, nullptr);
    const QRect schedule = Find(QString("schedule%1").arg(n))->geometry();
    EXPECT_LT(schedule.right(), row->geometry().left());
    EXPECT_LT(row->geometry().right(), Find("masterList")->geometry().left());
    EXPECT_LE(qAbs(row->geometry().center().y() - schedule.center().y()), 1);
    EXPECT_TRUE(row->font().italic()) << "by the rule";
  }
  auto* three = Find<QPushButton>("plan3");
  // Index 2 is channel 3. A line of its own turns the row's font from italic to upright, and the
  // -3 dB and RSID appear in the text.
  ASSERT_TRUE(plan.SetLine(2, ChannelPlan{MODE_QPSK125, 2250, -3, true}));
  EXPECT_EQ(three->text(), "QPSK125 2250, -3 dB, RSID");
  EXPECT_FALSE(three->font().italic());
  EXPECT_GE(three->width(), three->sizeHint().width()) << "the longest text is cut";
  EXPECT_EQ(three->toolTip(), "Channel 3: QPSK125 at 2250 Hz, -3 dB, RSID on (its own line)");
  // The new rule reaches the channels that have no line of their own: channel 4 becomes 1500 + 3 x
  // 50 = 1650. Channel 3 has its own line and must stay as it was.
  plan.SetRule(1500, 50, MODE_CW);
  EXPECT_EQ(Find<QPushButton>("plan4")->text(), "CW 1650, 0 dB");
  EXPECT_EQ(Find<QPushButton>("plan4")->toolTip(), "Channel 4: CW at 1650 Hz, 0 dB, RSID off (Freq + (N - 1) x Shift)");
  EXPECT_EQ(three->text(), "QPSK125 2250, -3 dB, RSID");

  // Running, the row shows the run's line, which $Mode may change.
  EngineConfig config;
  ApplyDefaultPlan(config);
  // The run is given the default plan, which differs from the plan being edited. Channel 3
  // therefore shows 1000 + 2 x 100 = 1200 although its own line says 2250, which proves that the
  // row reads the run's plan.
  plan.BeginRun(config);
  EXPECT_EQ(three->text(), "BPSK31 1200, 0 dB");
  plan.ChangeRunLine(2, ChannelPlan{MODE_BPSK63, 1250, 0, false});
  EXPECT_EQ(three->text(), "BPSK63 1250, 0 dB");
  EXPECT_EQ(three->toolTip(), "Channel 3: BPSK63 at 1250 Hz, 0 dB, RSID off (this run)");
  // A change during the run must not reach the edited plan: once the run ends, the line set at the
  // start of the test is back.
  plan.EndRun();
  EXPECT_EQ(three->text(), "QPSK125 2250, -3 dB, RSID");
  // Nothing above was a click, so no command may have gone to the station.
  EXPECT_TRUE(commands.calls.empty());
}

// A row's plan opens the editor beside the window, not modal; its edits go to the plan,
// its buttons to the station, and while the station runs it only shows.
TEST_F(Window, ThePlanEditorEditsThePlanAndIsLockedWhileRunning) {
  // The editor does not exist until the first click on a row's plan.
  EXPECT_EQ(window.PlanEditor(), nullptr);
  QTest::mouseClick(Find("plan5"), Qt::LeftButton);
  ChannelPlanDialog* editor = window.PlanEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(editor->windowTitle(), "Channel Plan");
  // Searches in the editor, not in the window as Find does. The editor's widgets carry the channel
  // number in their names, counted from 1.
  auto find = [editor](const QString& name) {
    QWidget* w = editor->findChild<QWidget*>(name);
    if (!w) ADD_FAILURE() << "no " << name.toStdString();
    return w;
  };
  auto* own = qobject_cast<QCheckBox*>(find("own5"));
  auto* mode = qobject_cast<QComboBox*>(find("mode5"));
  auto* frequency = qobject_cast<QDoubleSpinBox*>(find("frequency5"));
  auto* level = qobject_cast<QDoubleSpinBox*>(find("level5"));
  auto* rsid = qobject_cast<QCheckBox*>(find("rsid5"));
  auto* save = qobject_cast<QPushButton*>(find("savePlan"));
  auto* reload = qobject_cast<QPushButton*>(find("reloadPlan"));
  // All the pointers are checked at once, since a null one would be used further down.
  ASSERT_TRUE(own && mode && frequency && level && rsid && save && reload);
  EXPECT_EQ(editor->focusWidget(), mode) << "the row that was clicked";
  QStringList modes;
  for (int i = 0; i < mode->count(); ++i) modes << mode->itemText(i);
  // The box has to list the modes in the order of the mode table, because ModeIndex below picks
  // items by that order.
  EXPECT_EQ(modes.join(' ').toStdString(), ModeNames(" "));

  // The rule's values, then a line of its own from them.
  EXPECT_FALSE(own->isChecked());
  EXPECT_EQ(mode->currentText(), "BPSK31");
  // Channel 5 by the rule: 1000 + 4 x 100 = 1400.
  EXPECT_EQ(frequency->value(), 1400.0);
  EXPECT_FALSE(save->isEnabled());
  // Checking "own" makes a line for index 4 that starts with the rule's values, and this first
  // change to the plan is what makes Save available.
  QTest::mouseClick(own, Qt::LeftButton);
  ASSERT_TRUE(plan.Line(4).has_value());
  EXPECT_EQ(plan.Line(4)->frequency, 1400.0);
  EXPECT_TRUE(save->isEnabled());

  // Setting the index from code does not emit activated, which Qt keeps for a choice made by the
  // user. The test emits it by hand to stand for that choice.
  mode->setCurrentIndex(ModeIndex(MODE_QPSK63));
  emit mode->activated(mode->currentIndex());
  frequency->setValue(1450.5);
  level->setValue(-7.5);
  QTest::mouseClick(rsid, Qt::LeftButton);
  EXPECT_EQ(plan.Line(4)->mode, MODE_QPSK63);
  EXPECT_EQ(plan.Line(4)->frequency, 1450.5);
  EXPECT_EQ(plan.Line(4)->levelDb, -7.5);
  EXPECT_TRUE(plan.Line(4)->rsid);
  // The row in the main window must follow each edit at once, without a save.
  EXPECT_EQ(Find<QPushButton>("plan5")->text(), "QPSK63 1450.5, -7.5 dB, RSID");
  EXPECT_EQ(level->minimum(), -30.0);
  EXPECT_EQ(level->maximum(), 0.0);

  // Editing a channel of the rule gives it a line too.
  auto* mode7 = qobject_cast<QComboBox*>(find("mode7"));
  mode7->setCurrentIndex(ModeIndex(MODE_CW));
  emit mode7->activated(mode7->currentIndex());
  // Choosing a mode was enough to give channel 7 a line. The tone it was not told comes from the
  // rule, 1000 + 6 x 100 = 1600, and its "own" box becomes checked.
  ASSERT_TRUE(plan.Line(6).has_value());
  EXPECT_EQ(plan.Line(6)->mode, MODE_CW);
  EXPECT_EQ(plan.Line(6)->frequency, 1600.0);
  EXPECT_TRUE(qobject_cast<QCheckBox*>(find("own7"))->isChecked());

  QTest::mouseClick(save, Qt::LeftButton);
  QTest::mouseClick(reload, Qt::LeftButton);
  // Both buttons go to the station and do not touch the plan themselves. The fake leaves the plan
  // alone too, so channel 5 still has its line for the next click to remove.
  EXPECT_EQ(commands.calls, (Calls{"OnSavePlan", "OnReloadPlan"}));
  QTest::mouseClick(own, Qt::LeftButton);
  EXPECT_FALSE(plan.Line(4).has_value()) << "back to the rule";
  EXPECT_EQ(frequency->value(), 1400.0);

  // Running: the run's plan, nothing to edit or press.
  EngineConfig config;
  ApplyDefaultPlan(config);
  // Differs from the rule in mode, tone and level, so the values read below can come from nowhere
  // but the run.
  config.channels[4] = ChannelPlan{MODE_BPSK125, 1500, -3, false};
  plan.BeginRun(config);
  EXPECT_EQ(mode->currentText(), "BPSK125");
  EXPECT_EQ(frequency->value(), 1500.0);
  for (QWidget* w : std::initializer_list<QWidget*>{own, mode, frequency, level, rsid, save, reload})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_EQ(qobject_cast<QLabel*>(find("planNote"))->text(), "Locked while the station runs");
  plan.EndRun();
  EXPECT_TRUE(mode->isEnabled());
  // The close button is not among the locked widgets. Closing hides the editor, and the next click
  // shows the same object again.
  QTest::mouseClick(find("closePlan"), Qt::LeftButton);
  EXPECT_FALSE(editor->isVisible());
  QTest::mouseClick(Find("plan5"), Qt::LeftButton);
  EXPECT_EQ(window.PlanEditor(), editor) << "one editor, shown again";
  EXPECT_TRUE(editor->isVisible());
}

// Seven modes: every button inside the group with its whole label, none over another,
// and the group over no other control; no button that does nothing.
TEST_F(Window, TheModeButtonsFitInsideTheirGroupAndCoverNoControl) {
  const QWidget* group = Find("modeGroup");
  ASSERT_NE(group, nullptr);
  std::vector<const QWidget*> buttons;
  // The buttons are found through the mode table, so a mode added there without a button in the
  // window fails here.
  for (const ModeRow& m : Modes()) buttons.push_back(Find(m.option));
  EXPECT_EQ(window.findChild<QWidget*>("spare"), nullptr) << "a button that does nothing";
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    ASSERT_NE(buttons[i], nullptr);
    SCOPED_TRACE(buttons[i]->objectName().toStdString());
    // geometry() is relative to the parent, so this comparison and those below hold for widgets
    // that share one.
    EXPECT_TRUE(group->geometry().contains(buttons[i]->geometry()));
    EXPECT_GE(buttons[i]->width(), buttons[i]->sizeHint().width()) << "the label is cut";
    // Each button is compared with the ones before it, so every pair is tested once.
    for (std::size_t k = 0; k < i; ++k) EXPECT_FALSE(buttons[i]->geometry().intersects(buttons[k]->geometry()));
  }
  for (QWidget* other : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // The group and its own buttons are left out, since the buttons are meant to lie over the
    // group.
    if (other == group || std::find(buttons.begin(), buttons.end(), other) != buttons.end()) continue;
    EXPECT_FALSE(group->geometry().intersects(other->geometry())) << other->objectName().toStdString();
  }
  EXPECT_TRUE(window.rect().contains(group->geometry()));
}

TEST_F(Window, WidgetsFollowTheModel) {
  struct Case {
    const char* what;
    std::function<void()> change;
    std::function<bool()> shown;
  };
  const QStringList settingsFields = {"freq", "shift", "callsign", "pttMethod", "rate44100", "cw", "bpsk"};
  // A text field is locked by being read-only, so its text stays easy to read; the other controls
  // are locked by being disabled. One field left open makes the whole answer false.
  auto settingsLocked = [&] {
    for (const QString& name : settingsFields) {
      QWidget* w = Find(name);
      auto* edit = qobject_cast<QLineEdit*>(w);
      if (edit ? !edit->isReadOnly() : w->isEnabled()) return false;
    }
    return true;
  };
  // The cases share one model and run in this order, each starting from the state the last one
  // left: running, card lost, card back, stopping, stopped. Moving one changes what the following
  // ones start from.
  const Case cases[] = {
      {"running: Run off, Stop on, the settings locked, TX ON live",
       [&] { model.SetRunPhase(StationModel::Phase::kRunning); },
       [&] {
         return !Find("run")->isEnabled() && Find("stop")->isEnabled() && settingsLocked() &&
                Find("txOn1")->isEnabled() && Find("drive")->isEnabled();
       }},
      {"the card away: the title says so, Stop still on",
       [&] { model.CardLost(clock.Now()); },
       [&] {
         return window.windowTitle() == "Tarnvik 16-Channel PSK31 Multiplexer - Waiting for the sound card" &&
                Find("stop")->isEnabled();
       }},
      {"the card back: the title as it was",
       [&] { model.CardWaitEnded(clock.Now(), true); },
       [&] { return window.windowTitle() == "Tarnvik 16-Channel PSK31 Multiplexer"; }},
      {"stopping: both buttons grey, the TX ON boxes too",
       [&] { model.SetRunPhase(StationModel::Phase::kStopping); },
       [&] { return !Find("run")->isEnabled() && !Find("stop")->isEnabled() && !Find("txOn16")->isEnabled(); }},
      {"stopped again", [&] { model.SetRunPhase(StationModel::Phase::kStopped); },
       [&] { return Find("run")->isEnabled() && !Find("stop")->isEnabled() && !Find<QLineEdit>("freq")->isReadOnly(); }},
      {"rate chosen",
       [&] {
         // The rate is changed in the model and nothing is clicked, so the checked button can
         // follow from the model alone.
         OperatorSettings s = model.Settings();
         s.sampleRate = 22050;
         model.SetSettings(s);
       },
       [&] {
         return !Find<QAbstractButton>("rate8000")->isChecked() && Find<QAbstractButton>("rate22050")->isChecked();
       }},
      // The box once read "Disable" with its check set, and users read it as disabled.
      {"Enable checked, and it still reads Enable", [&] { model.SetMasterEnabled(true); },
       [&] { return Find<QAbstractButton>("enable")->isChecked() && Shown(Find("enable")) == "Enable"; }},
      {"Enable cleared, and it reads Enable", [&] { model.SetMasterEnabled(false); },
       [&] { return !Find<QAbstractButton>("enable")->isChecked() && Shown(Find("enable")) == "Enable"; }},
      {"Card in use", [&] { model.SetCardInUse(true); }, [&] { return !Find("card")->isEnabled(); }},
      {"clock ticks", [&] { model.SetClockText("Wed May 01 12:00:00 2024"); },
       [&] { return Shown(Find("clock")) == "Wed May 01 12:00:00 2024"; }},
      {"Freq set", [&] { model.SetFreqText("1500"); }, [&] { return Shown(Find("freq")) == "1500"; }},
      {"schedule text", [&] { programs[15].SetNext("NEWS.TXT"); },
       [&] { return Shown(Find("schedule16")) == "NEWS.TXT"; }},
  };
  for (const Case& c : cases) {
    c.change();
    EXPECT_TRUE(c.shown()) << c.what;
  }
  // Showing a change of the model must not come back to the station as a command.
  EXPECT_TRUE(commands.calls.empty());
}

// The schedule box once showed the next file while the log said the current one was
// going out. It shows the file on the air while one goes out, the next entry when the
// channel is idle, and the next entry while the operator types in it.
TEST_F(Window, AScheduleShowsTheFileOnTheAirAndTheNextWhenIdle) {
  auto* box = Find<QComboBox>("schedule2");
  ASSERT_NE(box, nullptr);
  ChannelProgram& program = programs[1];
  // After loading, Advance makes the first line the next entry, which is what the box shows while
  // the channel is idle.
  program.Load({"NEWS.TXT", "WX.TXT"});
  program.Advance();
  EXPECT_EQ(Shown(box), "NEWS.TXT");
  // From here two texts compete for the box: the file on the air, and the next entry, which the
  // following Advance turns into WX.TXT.
  program.StartOnAir("NEWS.TXT");
  program.Advance();  // the schedule moves on while the file goes out
  EXPECT_EQ(Shown(box), "NEWS.TXT");
  EXPECT_EQ(box->toolTip(), "On the air: NEWS.TXT\nNext: WX.TXT");
  box->lineEdit()->setFocus();
  EXPECT_EQ(Shown(box), "WX.TXT") << "typing in it sets the next entry";
  // Moving the focus elsewhere ends the typing, and the box goes back to the file on the air.
  Find("freq")->setFocus();
  EXPECT_EQ(Shown(box), "NEWS.TXT");
  program.EndOnAir();
  EXPECT_EQ(Shown(box), "WX.TXT");
  // A file that could not be sent is named with its reason in the tip, while the box keeps showing
  // the next entry.
  program.NoteFailure("WX.TXT", "no such file");
  EXPECT_EQ(box->toolTip(), "Not sent: WX.TXT (no such file)");
}

// The fields take their help from the settings' description.
TEST_F(Window, TheSettingsFieldsSayWhatTheyAreFromTheDescription) {
  // Pairs a widget's name with the key of its setting. The tip must hold the option, the key in
  // Station.ini and the help text, so a change to the description reaches the window without a
  // second edit.
  for (const auto& [name, key] : std::vector<std::pair<const char*, const char*>>{
           {"freq", "Freq"}, {"callsign", "Callsign"}, {"card", "Card"}, {"rate8000", "Rate"}, {"drive", "Drive"}}) {
    SCOPED_TRACE(name);
    const SettingDescription* setting = FindSetting(key);
    ASSERT_NE(setting, nullptr);
    const QString tip = Find(name)->toolTip();
    EXPECT_TRUE(tip.contains(setting->option)) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QString("Station.ini ") + key)) << tip.toStdString();
    // The first character of the help text is left out of the comparison, so the tip may write it
    // differently, for example with another case.
    EXPECT_TRUE(tip.contains(QString::fromStdString(setting->help).mid(1))) << tip.toStdString();
  }
}

TEST_F(Window, ClicksReachTheStation) {
  struct Case {
    const char* name;
    const char* call;
  };
  // The order counts: the last rate clicked is 44100 and the last mode is BPSK, and the checks
  // after the loop expect just those two to be left checked. The repeated rows click a radio that
  // is already checked, which must still reach the station.
  const Case cases[] = {
      {"run", "OnRun"},
      {"reload", "OnReload"},
      {"save", "OnSave"},
      {"rate11025", "OnSampleRateClicked 11025"},
      {"rate11025", "OnSampleRateClicked 11025"},  // already checked still counts
      {"rate44100", "OnSampleRateClicked 44100"},
      {"qpsk", "OnModeClicked -5"},
      {"cw", "OnModeClicked -7"},
      {"cw", "OnModeClicked -7"},
      {"bpsk63", "OnModeClicked -16"},
      {"qpsk63", "OnModeClicked -17"},
      {"bpsk125", "OnModeClicked -18"},
      {"qpsk125", "OnModeClicked -19"},
      {"bpsk", "OnModeClicked -4"},
      {"txOn3", "OnTxOnClicked 2 on"},
      {"txOn16", "OnTxOnClicked 15 on"},
  };
  for (const Case& c : cases) {
    commands.calls.clear();
    QWidget* widget = Find(c.name);
    QTest::mouseClick(widget, Qt::LeftButton);
    // Compares the whole record, so a click that sends two commands fails as surely as one that
    // sends none.
    EXPECT_EQ(commands.calls, Calls{c.call}) << c.name;
    if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
      EXPECT_TRUE(radio->isChecked()) << c.name;
    }
  }
  // A radio click checks that one radio of its group, as the model has it.
  EXPECT_EQ(model.Settings().sampleRate, 44100);
  for (const char* name : {"rate8000", "rate11025", "rate22050"})
    EXPECT_FALSE(Find<QAbstractButton>(name)->isChecked());
  EXPECT_TRUE(Find<QAbstractButton>("rate44100")->isChecked());
  for (std::size_t m = 0; m < Modes().size(); ++m)
    EXPECT_EQ(Find<QAbstractButton>(Modes()[m].option)->isChecked(), Modes()[m].code == MODE_BPSK) << m;

  // Stop only while running; nothing for controls the running station locks.
  commands.calls.clear();
  // While running, Run and the rates are disabled. Of the three clicks that follow, the one on
  // Stop alone may be recorded.
  model.SetRunPhase(StationModel::Phase::kRunning);
  QTest::mouseClick(Find("stop"), Qt::LeftButton);
  QTest::mouseClick(Find("run"), Qt::LeftButton);
  QTest::mouseClick(Find("rate11025"), Qt::LeftButton);
  EXPECT_EQ(commands.calls, Calls{"OnStop"});
}

TEST_F(Window, EnterRunsFromEditsAndDropDownLists) {
  // Covers plain edits, editable lists and the card list. None of them may keep Return for itself,
  // or the Run button would not get it.
  for (const char* name : {"freq", "callsign", "shift", "commandCombo", "schedule4", "card"}) {
    commands.calls.clear();
    QTest::keyClick(KeyTarget(name), Qt::Key_Return);
    EXPECT_EQ(commands.calls, Calls{"OnRun"}) << name;
  }
}

TEST_F(Window, TxOnBoxAsksForItsNewStateAndFollowsTheModel) {
  auto* box = Find<QCheckBox>("txOn3");
  QTest::mouseClick(box, Qt::LeftButton);
  // The second click must ask for "off". The fake has put the first request into the model by
  // then, so the box starts from the new state.
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_EQ(commands.calls, (Calls{"OnTxOnClicked 2 on", "OnTxOnClicked 2 off"}));

  commands.calls.clear();
  // A change from the model's side moves the box, index 5 being box 6, and must not be sent back
  // as a command.
  model.SetTxOn(5, true);
  EXPECT_TRUE(Find<QCheckBox>("txOn6")->isChecked());
  model.SetTxOn(5, false);
  EXPECT_FALSE(Find<QCheckBox>("txOn6")->isChecked());
  EXPECT_TRUE(commands.calls.empty());
}

// Escape closed the stopped window at once. Closing while stopped, by Escape or by the
// window's close button, asks once; while running the window stays and says why.
TEST_F(Window, ClosingAsksOnceWhileStoppedAndSaysWhyNotWhileRunning) {
  // Stands for a running station: the window asks CanClose, and the answer decides which box it
  // opens.
  commands.canClose = false;
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_TRUE(window.isVisible());
  ASSERT_NE(window.CloseBox(), nullptr);
  EXPECT_EQ(window.CloseBox()->text(), MainWindow::kRunningText);
  QMessageBox* running = window.CloseBox();
  // close() returns false when the window refuses, and the second attempt must not open a box over
  // the first.
  EXPECT_FALSE(window.close());
  EXPECT_EQ(window.CloseBox(), running) << "one box at a time";
  running->button(QMessageBox::Ok)->click();
  // The box is deleted through a posted event. No event loop is running here, so the deletion is
  // carried out by hand before CloseBox() is expected to be null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(window.CloseBox(), nullptr);
  EXPECT_TRUE(window.isVisible());

  commands.canClose = true;
  struct Way {
    const char* what;
    std::function<void()> ask;
  };
  // Both ways of closing go through the same steps, so neither can skip the question.
  const Way ways[] = {{"Escape", [&] { QTest::keyClick(&window, Qt::Key_Escape); }},
                      {"the close button", [&] { window.close(); }}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    way.ask();
    EXPECT_TRUE(window.isVisible());
    QMessageBox* question = window.CloseBox();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), MainWindow::kQuitQuestion);
    // Asking again with the question still open must leave the same box in place.
    way.ask();
    EXPECT_EQ(window.CloseBox(), question) << "asked once";
    question->button(QMessageBox::No)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isVisible());
    // After No, the question has to be available again; this time Yes hides the window.
    way.ask();
    ASSERT_NE(window.CloseBox(), nullptr);
    window.CloseBox()->button(QMessageBox::Yes)->click();
    EXPECT_FALSE(window.isVisible());
    // The window is shown again so that the second way starts like the first, and the answered box
    // is deleted before it begins.
    window.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_TRUE(commands.calls.empty());
}

TEST_F(Window, TypingGoesToTheModel) {
  struct Case {
    const char* name;
    std::function<QString()> modelText;
    int cursor;
    const char* typed;
    const char* text;
    int cursorAfter;
  };
  // Each text is typed at the given cursor position into what the field already holds. "dl1abc/"
  // goes before "None" and everything becomes capitals, with the cursor at 7. In "1000" the 5 goes
  // in behind the 1 and the x is dropped, giving "15000" with the cursor at 2. In "100" the 2
  // alone survives of "a2b", giving "2100".
  const Case cases[] = {
      {"callsign", [&] { return model.Callsign(); }, 0, "dl1abc/", "DL1ABC/NONE", 7},
      {"freq", [&] { return model.FreqText(); }, 1, "5x", "15000", 2},
      {"shift", [&] { return model.ShiftText(); }, 0, "a2b", "2100", 1},
      // The command field is the window's own: no completion to a line of its list.
      {"commandCombo", [&] { return Find<QComboBox>("commandCombo")->currentText(); }, 0, "$Wa", "$Wa", 3},
  };
  for (const Case& c : cases) {
    QWidget* target = KeyTarget(c.name);
    // In an editable list the keys go to the box while the text and the cursor belong to its line
    // edit, so the two are fetched separately.
    auto* combo = qobject_cast<QComboBox*>(target);
    auto* edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(target);
    ASSERT_NE(edit, nullptr) << c.name;
    edit->setCursorPosition(c.cursor);
    QTest::keyClicks(target, c.typed);
    EXPECT_EQ(c.modelText(), c.text) << c.name;
    EXPECT_EQ(edit->text(), c.text) << c.name;
    // The cursor stays where the typing left it.
    EXPECT_EQ(edit->cursorPosition(), c.cursorAfter) << c.name;
  }
  // A schedule's text is its channel's next entry.
  QWidget* schedule = KeyTarget("schedule1");
  auto* scheduleEdit = qobject_cast<QComboBox*>(schedule)->lineEdit();
  scheduleEdit->setCursorPosition(0);
  QTest::keyClicks(schedule, "news.txt");
  EXPECT_EQ(programs[0].Next(), "news.txt");
  EXPECT_EQ(scheduleEdit->text(), "news.txt");
  // All eight characters of "news.txt" went in one after the other, so writing the model's text
  // back after each key did not move the cursor.
  EXPECT_EQ(scheduleEdit->cursorPosition(), 8);
  EXPECT_TRUE(commands.calls.empty());
}

// A line wider than the list is never cut with "...": the list scrolls sideways to it
// and the line's tip shows it whole.
TEST_F(Window, AStatusLineWiderThanTheListCanBeReadWhole) {
  auto* status = Find<QListWidget>("statusList");
  const QByteArray line = "Station /a/very/long/path/of/a/station/directory/that/goes/on/and/on/and/on, "
                          "Log in /a/very/long/path/of/a/station/directory/that/goes/on/and/on/and/on/Log";
  log.WriteLog(line);
  ASSERT_EQ(status->count(), 1);
  EXPECT_EQ(status->textElideMode(), Qt::ElideNone);
  EXPECT_EQ(status->item(0)->toolTip(), "12:00:00 > " + QString::fromLatin1(line));
  status->scrollToItem(status->item(0));
  // The scroll range is worked out when the list is laid out, so the pending events have to run
  // before it is read.
  QApplication::processEvents();
  EXPECT_GT(status->horizontalScrollBar()->maximum(), 0) << "no way to scroll to the end of the line";
  EXPECT_NE(status->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(Window, ListsShowTheLogAndTheMasterScript) {
  auto* status = Find<QListWidget>("statusList");
  // More lines than the list can show at once, so the checks below prove that it follows the log:
  // the newest line is selected and scrolled into view.
  for (int i = 0; i < 60; ++i) log.WriteLog("line " + QByteArray::number(i));
  ASSERT_EQ(status->count(), 60);
  EXPECT_EQ(status->item(59)->text(), "12:00:00 > line 59");
  EXPECT_EQ(status->currentRow(), 59);
  EXPECT_TRUE(status->item(59)->isSelected());
  EXPECT_TRUE(status->viewport()->rect().contains(status->visualItemRect(status->item(59))));

  // The command field offers the commands to start from.
  auto* command = Find<QComboBox>("commandCombo");
  ASSERT_EQ(command->count(), 6);
  EXPECT_EQ(command->itemText(5), "$Kill      //Kill everything (dangerous!");

  auto* master = Find<QListWidget>("masterList");
  MasterScript& script = model.Master();
  for (const char* line : {"$Start=1", "$Wait=60", "$Stop=1"}) script.Insert(-1, line);
  script.Remove(0);
  script.Insert(1, "$Reload");
  ASSERT_EQ(master->count(), 3);
  EXPECT_EQ(master->item(0)->text(), "$Wait=60");
  EXPECT_EQ(master->item(1)->text(), "$Reload");
  EXPECT_EQ(master->item(2)->text(), "$Stop=1");
  // Add puts the command field's line before the selected line, Delete takes the selected
  // one, a double click copies a line into the command field.
  QTest::mouseClick(master->viewport(), Qt::LeftButton, {}, master->visualItemRect(master->item(1)).center());
  EXPECT_EQ(master->currentRow(), 1);
  // Row 1, $Reload, is selected, so Add has to put the new line at index 1 and push $Reload down
  // to 2. Selecting row 2 and pressing Delete then takes $Reload out again.
  command->setEditText("$Wait=5");
  QTest::mouseClick(Find("add"), Qt::LeftButton);
  EXPECT_EQ(script.Lines(), (QStringList{"$Wait=60", "$Wait=5", "$Reload", "$Stop=1"}));
  master->setCurrentRow(2);
  QTest::mouseClick(Find("delete"), Qt::LeftButton);
  EXPECT_EQ(script.Lines(), (QStringList{"$Wait=60", "$Wait=5", "$Stop=1"}));
  const QPoint first = master->visualItemRect(master->item(0)).center();
  QTest::mouseClick(master->viewport(), Qt::LeftButton, {}, first);
  QTest::mouseDClick(master->viewport(), Qt::LeftButton, {}, first);
  EXPECT_EQ(command->currentText(), "$Wait=60");
  EXPECT_EQ(master->currentRow(), 0);
  // While the station runs the list shows what is still to come.
  script.SetRunning(true);
  script.Restart();
  // In a running script the first row is the waiting line instead of the first command.
  EXPECT_EQ(master->item(0)->text(), MasterScript::kWaitLine);
  script.SetRunning(false);
  // The script has been set back to not running first, so the button works on the full list of
  // lines.
  QTest::mouseClick(Find("clear"), Qt::LeftButton);
  EXPECT_TRUE(script.Lines().isEmpty());
  EXPECT_EQ(master->count(), 0);
  EXPECT_TRUE(commands.calls.empty());

  // A schedule keeps its next entry while its lines come and go.
  programs[0].SetNext("NEWS.TXT");
  programs[0].Append("WX.TXT");
  EXPECT_EQ(Find<QComboBox>("schedule1")->currentText(), "NEWS.TXT");

  auto* card = Find<QComboBox>("card");
  // One step down from "-1 Auto" chooses the card "1", and the choice must reach the model.
  QTest::keyClick(card, Qt::Key_Down);
  EXPECT_EQ(model.CardText(), "1");
  // Replaces the whole list of cards and then chooses from the new one. The box has to drop the
  // old entries and show the new choice.
  model.SetCards({"-1 Auto", "1 USB Audio CODEC"});
  model.SetCardText("1 USB Audio CODEC");
  ASSERT_EQ(card->count(), 2);
  EXPECT_EQ(card->currentText(), "1 USB Audio CODEC");
  // The drop-down list must be at least as wide as its longest entry, however narrow the box is.
  EXPECT_GE(card->view()->minimumWidth(), card->fontMetrics().horizontalAdvance("1 USB Audio CODEC"));
}

TEST_F(Window, AnIconChangeRedrawsItsChannelAndEveryLaterOne) {
  // Gives channel 10 a state of its own, so the later redraw can be seen to use each channel's
  // status and not that of the one that changed.
  model.SetStatus(9, STATUS_FILE);
  QLabel* icons[kChannelCount];
  for (int c = 0; c < kChannelCount; ++c) {
    icons[c] = Find<QLabel>(QString("icon%1").arg(c + 1));
    ASSERT_NE(icons[c], nullptr);
    icons[c]->clear();  // whatever gets a picture again was redrawn
  }
  model.SetStatus(2, STATUS_ID);
  // Channels 1 and 2 come before the changed one and must stay cleared, which shows that the
  // redraw starts at index 2.
  EXPECT_TRUE(icons[0]->pixmap().isNull());
  EXPECT_TRUE(icons[1]->pixmap().isNull());
  for (int c = 2; c < kChannelCount; ++c)
    EXPECT_EQ(ImageOf(icons[c]), StatusIconPixmap(model.Status(c)).toImage()) << c;
  EXPECT_EQ(ImageOf(icons[2]), StatusIconPixmap(STATUS_ID).toImage());
  EXPECT_EQ(ImageOf(icons[9]), StatusIconPixmap(STATUS_FILE).toImage());
  EXPECT_EQ(ImageOf(icons[15]), StatusIconPixmap(STATUS_OFF).toImage());
}

TEST_F(Window, AboutBoxComesWithF1AndFromTheWindowMenu) {
  QCoreApplication::setApplicationVersion("1.2.3");
  QString title, texts;
  // The About box is modal, so the key click further down does not return until the box is closed.
  // This function is queued beforehand and runs in the box's own event loop, where it reads the
  // texts and presses OK. A check that stops it leaves this function alone, not the whole test.
  QTimer::singleShot(0, [&] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    for (const QLabel* label : box->findChildren<QLabel*>()) texts += label->text() + "|";
    QPushButton* ok = box->findChild<QPushButton*>();
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "OK");
    ok->click();
  });
  QTest::keyClick(&window, Qt::Key_F1);
  // Checked after the box is gone, from the copies taken inside it. An empty title means that the
  // queued function never got its box.
  EXPECT_EQ(title, "About Tarnvik");
  EXPECT_TRUE(texts.contains("Tarnvik 1.2.3")) << texts.toStdString();

  QStringList entries;
  // The same arrangement for the window's menu, which holds up the event sent below until
  // something closes it.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (const QAction* action : menu->actions()) entries << action->text();
    menu->close();
  });
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), window.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&window, &click);
  EXPECT_EQ(entries, QStringList{"About Tarnvik..."});
}

TEST(StatusIcons, EachHasItsOwnBandOverATransparentLowerHalf) {
  struct Case {
    int status;
    QColor band;
  };
  const Case cases[] = {
      {STATUS_OFF, Qt::black}, {STATUS_ON, Qt::yellow}, {STATUS_FILE, Qt::green}, {STATUS_ID, Qt::cyan}};
  std::vector<QImage> images;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // One fixed pixel format, so the alpha values and the comparisons between icons do not depend
    // on how the platform stores a pixmap.
    const QImage image = StatusIconPixmap(c.status).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(32, 32));
    // The corner pixel stands for the band's colour, so the word must not reach into the corner.
    EXPECT_EQ(image.pixelColor(0, 0), c.band);
    int opaqueTop = 0, clearBottom = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const int alpha = qAlpha(image.pixel(x, y));
        if (y < 16 && alpha == 255) ++opaqueTop;
        if (y >= 16 && alpha == 0) ++clearBottom;
      }
    // Every pixel of the upper 16 rows is opaque and every one of the lower 16 is fully clear, 32
    // x 16 = 512 each.
    EXPECT_EQ(opaqueTop, 32 * 16);
    EXPECT_EQ(clearBottom, 32 * 16);
    // The word is there: the band is not one colour.
    EXPECT_NE(image.copy(0, 0, 32, 16), QImage(32, 16, QImage::Format_ARGB32).convertToFormat(image.format()));
    // Each icon is compared with those before it, so any two of the four are known to differ.
    for (const QImage& other : images) EXPECT_NE(image, other);
    images.push_back(image);
    // The word stands out from its band: the darkest and the lightest of the band's
    // pixels are far apart in brightness (red on green is not).
    int darkest = 255, lightest = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x) {
        const int l = qGray(image.pixel(x, y));
        darkest = std::min(darkest, l);
        lightest = std::max(lightest, l);
      }
    // On the green band, qGray gives 127 for the green and 87 for a pure red, a difference of 40,
    // which fails. Black on the same green gives 127 and passes.
    EXPECT_GT(lightest - darkest, 100) << "the word is hard to read on its band";
  }
  EXPECT_FALSE(MainIcon().pixmap(32, 32).isNull());
}

// Not a check: TARNVIK_SCREENSHOT=path writes a picture of a busy window there.
TEST_F(Window, ThePttGroupChoosesAMethodAndGreysWhatItDoesNotUse) {
  auto* method = Find<QComboBox>("pttMethod");
  auto* rig = Find<QLineEdit>("pttRig");
  auto* port = Find<QLineEdit>("pttPort");
  auto* baud = Find<QLineEdit>("pttBaud");
  ASSERT_TRUE(method && rig && port && baud);
  EXPECT_FALSE(method->isEditable());
  QStringList items;
  for (int i = 0; i < method->count(); ++i) items << method->itemText(i);
  // The order of the items is also the numbering of the methods: the index chosen in the loop
  // below is the number the model must hold.
  EXPECT_EQ(items, (QStringList{"None", "VOX", "Hamlib", "RTS", "DTR"}));
  EXPECT_EQ(method->currentText(), "None");
  struct Case {
    int index;
    bool rig, port, baud;
  };
  // Hamlib, 2, uses the rig, the port and the baud rate. RTS and DTR, 3 and 4, need the port
  // alone, and VOX and None leave all three grey.
  for (const Case c : {Case{2, true, true, true}, Case{3, false, true, false}, Case{4, false, true, false},
                       Case{1, false, false, false}, Case{0, false, false, false}}) {
    SCOPED_TRACE(c.index);
    method->setCurrentIndex(c.index);
    // Emitted by hand, as setting the index from code does not count as a choice by the user.
    emit method->activated(c.index);
    EXPECT_EQ(model.Ptt().method, c.index);
    EXPECT_EQ(rig->isEnabled(), c.rig);
    EXPECT_EQ(port->isEnabled(), c.port);
    EXPECT_EQ(baud->isEnabled(), c.baud);
  }
  // Now from the model's side: choosing Hamlib there must move the box and open the fields typed
  // into next. The other fields keep their defaults.
  PttFields hamlib;
  hamlib.method = 2;
  model.SetPtt(hamlib);
  EXPECT_EQ(method->currentText(), "Hamlib");
  // The x is dropped and the two digits come together as "12".
  QTest::keyClicks(rig, "1x2");  // digits only
  EXPECT_EQ(model.Ptt().rig, "12");
  QTest::keyClicks(port, "/dev/ttyUSB0");
  EXPECT_EQ(model.Ptt().port, "/dev/ttyUSB0");
  // Running: the group's controls are locked.
  model.SetRunPhase(StationModel::Phase::kRunning);
  EXPECT_FALSE(method->isEnabled());
  EXPECT_FALSE(rig->isEnabled());
  EXPECT_FALSE(port->isEnabled());
}

// The drive sits in the group beside the monitor's peak meter, in half decibels, and stays
// live while the station runs.
TEST_F(Window, TheDriveIsSetBesideThePeakMeter) {
  auto* drive = Find<QDoubleSpinBox>("drive");
  ASSERT_NE(drive, nullptr);
  EXPECT_TRUE(Find("pttGroup")->geometry().contains(drive->geometry()));
  // The drive lies inside the group and below its last field, so it cannot cover the other
  // controls there.
  EXPECT_GT(drive->geometry().top(), Find("pttBaud")->geometry().bottom());
  EXPECT_EQ(drive->minimum(), -40.0);
  EXPECT_EQ(drive->maximum(), 0.0);
  // Setting the value is enough here, because a spin box reports changes made from code as well.
  // The next check goes the other way, from the model to the box.
  drive->setValue(-6.5);
  EXPECT_EQ(model.Settings().driveDb, -6.5);
  model.SetDrive(-12.0);
  EXPECT_EQ(drive->value(), -12.0);
  // The same phase that locks the rest of the group must leave the drive usable.
  model.SetRunPhase(StationModel::Phase::kRunning);
  EXPECT_TRUE(drive->isEnabled()) << "live while running";
}

TEST_F(Window, TheMonitorSitsBelowTheChannelRowsAndCoversNoControl) {
  auto* monitor = Find<MonitorView>("monitor");
  ASSERT_NE(monitor, nullptr);
  EXPECT_GE(monitor->height(), 180);
  EXPECT_GE(monitor->width(), 400);
  EXPECT_TRUE(window.rect().contains(monitor->geometry()));
  // Channel 16 is the lowest row, so lying below it means lying below all of them.
  EXPECT_GT(monitor->y(), Find("schedule16")->geometry().bottom());
  for (QWidget* other : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Hidden widgets are passed over, since they cover nothing the operator can see.
    if (other == monitor || !other->isVisible()) continue;
    EXPECT_FALSE(monitor->geometry().intersects(other->geometry())) << other->objectName().toStdString();
  }
}

// docs/window.png: the example station with a plan of several modes in the window, three
// quarters of a minute into a render of it, everything shown as the program shows it.
TEST(WindowPicture, Screenshot) {
  const QString path = qEnvironmentVariable("TARNVIK_SCREENSHOT");
  // Without the variable the test is skipped rather than passed, so the report shows that no
  // picture was made.
  if (path.isEmpty()) GTEST_SKIP() << "set TARNVIK_SCREENSHOT=file.png to write a screenshot";
  // Made absolute, so the place of the picture does not depend on the working directory at the
  // moment of saving.
  const QString picture = QFileInfo(path).absoluteFilePath();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Works on a copy in a temporary directory, because a plan file is written into the station
  // below and the example must stay as it is.
  ASSERT_EQ(QProcess::execute("cp", {"-r", TARNVIK_EXAMPLE_STATION, dir.filePath("station")}), 0);
  const StationFiles files(dir.filePath("station"));
  // A fixed time zone keeps the times in the picture the same on every machine. tzset makes the C
  // library take up the new value.
  qputenv("TZ", "UTC");
  tzset();
  {
    // A plan of several modes: the rows show it, the render sends it, the monitor marks it.
    QFile file(files.Path(ChannelPlanModel::kFileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("3 QPSK63 1200 -3 off\n10 QPSK31 1900 0 off\n13 BPSK63 2300 -6 off\n"
               "14 QPSK125 2550 -6 off\n15 CW 2750 -10 off\n16 BPSK125 2950 -3 off\n");
  }
  StationOptions options;
  options.settings.callsign = "DL1ABC";
  options.wavPath = "mix.wav";
  // The render has to run longer than the 45 seconds at which the picture is taken; 50 leaves five
  // to spare.
  options.durationSeconds = 50.0;
  options.start = "2026-12-18 19:00:02";
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<MonitorFeed> feed;
  RenderWatch watch;
  // The window needs the station's model, log and commands, so it cannot be built before the
  // render has made its station. The feed is connected here too, so that the run's plan and its
  // sound reach the monitor.
  watch.started = [&](StationAssembly& station) {
    window = std::make_unique<MainWindow>(station.Model(), station.Log(), station);
    feed = std::make_unique<MonitorFeed>(*window->Monitor());
    QObject::connect(&station.Core(), &Station::runStarted, feed.get(), &MonitorFeed::Configure);
    QObject::connect(&station.Core(), &Station::mixBlock, feed.get(), &MonitorFeed::OnBlock);
    station.Model().SetMasterEnabled(true);
    window->show();
  };
  // Stays false if the render ends before the chosen second or the file cannot be written, so the
  // check at the end covers both.
  bool saved = false;
  watch.atSeconds = 45.0;
  watch.at = [&](StationAssembly&) {
    // Lets the window handle what has been posted to it so far, so that the picture shows the
    // current state.
    QApplication::processEvents();
    saved = window->grab().save(picture);
  };
  std::ostringstream out, err;
  EXPECT_EQ(RunRender(files, options, out, err, watch), 0) << err.str();
  window.reset();
  EXPECT_TRUE(saved) << picture.toStdString();
}

}  // namespace
}  // namespace tarnvik

int main(int argc, char** argv) {
  // Test discovery runs this without the tests' environment, and no display is needed.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt reads the platform's name when this object is made, so the variable has to be set before
  // it. A value already present in the environment is kept, which allows a run on a real display.
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
