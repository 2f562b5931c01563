/*
 * Drives the real main window and its channel plan editor with synthetic mouse and key events and
 * checks the traffic in both directions. The fixture owns a Panel, the channel programs and a plan
 * model, and joins them to a dialog whose commands end in a recorder instead of a station. Clicks
 * and typing must arrive in the Panel, the programs or the plan, and as a recorded call where a
 * command belongs to them; changes made to those models must show in the widgets without a call
 * coming back. Two tests do without the fixture: one examines the status icons pixel by pixel, the
 * other photographs a window during a real render.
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
#include <QMenu>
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

#include "console/status_icons.h"
#include "audio/wav_file.h"
#include "console/monitor_feed.h"
#include "console/render_front_end.h"
#include "console/station.h"
#include "console/channel_plan_dialog.h"
#include "console/tarnvik_dlg.h"
#include "monitor/monitor_view.h"
#include "signal/modes.h"

namespace tarnvik {
namespace {

// Stands in for the station and records each command as the handler's name, followed by its
// argument if it has one. Tests compare the whole list, so an extra call fails as surely as a
// missing one. The handlers leave the Panel as it is: OnOK, for instance, neither disables Run nor
// enables Stop, so a test that needs such a state sets it itself.
class FakeCommands : public StationCommands {
 public:
  // The Panel is borrowed by reference and has to outlive this object.
  explicit FakeCommands(const Panel& panel) : panel_(panel) {}

  std::vector<std::string> calls;
  std::vector<bool> txOnAtCall;  // the Panel's box as the station saw it
  // The answer given to the window when it asks whether it may close. The question itself is not
  // recorded, so a test may close the window and still expect an empty call list.
  bool canClose = true;

  void OnOK() override { calls.push_back("OnOK"); }
  void OnStop() override { calls.push_back("OnStop"); }
  bool CanClose() const override { return canClose; }
  void OnSampleRateClicked(int rate) override { calls.push_back("OnSampleRateClicked " + std::to_string(rate)); }
  void OnModeClicked(int mode) override { calls.push_back("OnModeClicked " + std::to_string(mode)); }
  // Reads the box during the call, not afterwards: if the window told the station first and the
  // Panel second, the first click on an empty box would be recorded as false.
  void OnTxOnClicked(int c) override {
    calls.push_back("OnTxOnClicked " + std::to_string(c));
    txOnAtCall.push_back(panel_.txOn[c].Checked());
  }
  void OnAdd() override { calls.push_back("OnAdd"); }
  void OnDelete() override { calls.push_back("OnDelete"); }
  void OnReload() override { calls.push_back("OnReload"); }
  void OnClear() override { calls.push_back("OnClear"); }
  void OnSave() override { calls.push_back("OnSave"); }
  void OnMasterDoubleClick(int index) override { calls.push_back("OnMasterDoubleClick " + std::to_string(index)); }
  void OnSavePlan() override { calls.push_back("OnSavePlan"); }
  void OnReloadPlan() override { calls.push_back("OnReloadPlan"); }

 private:
  const Panel& panel_;
};

using Calls = std::vector<std::string>;

// Position of a mode in Modes(), which the tests use both for the Panel's mode radios and for the
// entries of the plan editor's mode list. It takes the code, so a test need not know the order of
// the table.
int ModeIndex(int code) {
  const auto modes = Modes();
  for (std::size_t m = 0; m < modes.size(); ++m)
    if (modes[m].code == code) return static_cast<int>(m);
  // An ASSERT cannot be used in a function that returns a value, so an unknown code marks the test
  // as failed and index 0 lets it run on.
  ADD_FAILURE() << "no mode " << code;
  return 0;
}

// QPixmap has no comparison operator; as QImage two pictures compare by their pixels.
QImage ImageOf(const QLabel* label) { return label->pixmap().toImage(); }

// Googletest builds a new fixture for each test, so every test begins with a new Panel, a new plan
// and an empty call list.
class Window : public testing::Test {
 protected:
  Window() {
    // The Panel as the station's start-up leaves it.
    panel.freq.SetText("1000");
    // The window member is already built when this body runs, so these values reach the widgets as
    // changes of the Panel and not as what the dialog found at its construction.
    panel.shift.SetText("100");
    panel.rateRadios[0].SetChecked(true);
    panel.modeRadios[0].SetChecked(true);
    panel.callsign.SetText("None");
    for (const char* card : {"-1 Auto", "1", "2", "3", "4"}) panel.card.AddString(card);
    panel.card.SetCurSel(0);
    window.show();
    // Keyboard focus needs an active window: without one QApplication::focusWidget() is null and
    // KeyTarget has nothing to return. The check below is an EXPECT because an ASSERT cannot be
    // used in a constructor.
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  // Looks a widget up by object name and class, so a widget of the right name but another class
  // counts as missing. A miss fails the test and gives null; callers that go on to use several
  // members check the pointer first.
  template <typename W = QWidget>
  W* Find(const QString& name) {
    W* widget = window.findChild<W*>(name);
    if (!widget) ADD_FAILURE() << "no " << name.toStdString();
    return widget;
  }

  // Where the keyboard goes when the operator is in this widget.
  QWidget* KeyTarget(const QString& name) {
    QWidget* widget = Find(name);
    // Find has already reported the failure; the window serves as a receiver so that the key event
    // has somewhere to go.
    if (!widget) return &window;
    widget->setFocus();
    // The focus may end up on another widget than the one named. An editable combo box keeps it
    // itself and passes keys on to its inner line edit, so a caller who wants the edit has to ask
    // the combo for it.
    return QApplication::focusWidget();
  }

  // The order of these members matters: the dialog is built from the four above it, so it comes
  // last, is constructed after them and is destroyed before them.
  Panel panel;
  FakeCommands commands{panel};
  ChannelPrograms programs;
  ChannelPlanModel plan;
  CTarnvikDlg window{panel, commands, programs, plan};
};

// The visible text of a button, an edit or a combo box. Other classes, such as the two lists, give
// a null string, which Qt treats as equal to "", so they can share a table with the rest.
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
  // Object name, text, enabled, checked. Only Stop and the spare button start disabled, and only
  // BPSK31 and 8000 start checked, as the fixture's Panel says.
  std::vector<Row> rows = {
      {"callsign", "None", true, false},   {"run", "Run", true, false},         {"stop", "Stop", false, false},
      {"clock", "", true, false},          {"bpsk", "BPSK31", true, true},      {"qpsk", "QPSK31", true, false},
      {"bpsk63", "BPSK63", true, false},   {"qpsk63", "QPSK63", true, false},   {"bpsk125", "BPSK125", true, false},
      {"qpsk125", "QPSK125", true, false}, {"cw", "CW", true, false},           {"spare", "spare", false, false},
      {"freq", "1000", true, false},
      {"shift", "100", true, false},       {"card", "-1 Auto", true, false},    {"rate8000", "8000", true, true},
      {"rate11025", "11025", true, false}, {"rate22050", "22050", true, false}, {"rate44100", "44100", true, false},
      {"enable", "Enable", true, false},   {"add", "Add", true, false},         {"delete", "Delete", true, false},
      {"reload", "Reload", true, false},   {"clear", "Clear", true, false},     {"save", "Save", true, false},
      {"commandCombo", "", true, false},
      {"masterList", "", true, false},     {"statusList", "", true, false},
  };
  // Object names count channels from 1. The plan text follows the rule with 1000 Hz and a shift of
  // 100: n = 1 gives 900 + 100 = 1000, n = 16 gives 2500.
  for (int n = 1; n <= Panel::kChannels; ++n) {
    rows.push_back({QString("txOn%1").arg(n), QString::number(n), true, false});
    rows.push_back({QString("schedule%1").arg(n), "", true, false});
    rows.push_back({QString("plan%1").arg(n), QString("BPSK31 %1").arg(900 + 100 * n), true, false});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name.toStdString());
    QWidget* widget = Find(row.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(Shown(widget), row.shown);
    EXPECT_EQ(widget->isEnabled(), row.enabled);
    auto* button = qobject_cast<QAbstractButton*>(widget);
    // A widget that is no button counts as unchecked, so one column serves edits, lists and
    // buttons alike.
    EXPECT_EQ(button && button->isChecked(), row.checked);
  }
  for (int n = 1; n <= Panel::kChannels; ++n) {
    const QLabel* icon = Find<QLabel>(QString("icon%1").arg(n));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(ImageOf(icon), StatusIconPixmap(STATUS_OFF).toImage()) << n;
  }
  EXPECT_TRUE(Find<QLineEdit>("clock")->isReadOnly());
  for (const char* name : {"enable", "txOn1", "txOn16"})
    EXPECT_EQ(Find(name)->layoutDirection(), Qt::RightToLeft) << name << ": text left of the box";

  // Collects the fixed texts wherever they sit, labels and group titles together. Labels without
  // text, such as those holding the status icons, are left out, and the order plays no part.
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
  // Equal minimum and maximum sizes fix the size of the window, which is why it offers a minimise
  // button but no maximise button.
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(Find<QPushButton>("run")->isDefault());
}

TEST_F(Window, ChannelRowsRunDownwardAsBoxIconSchedule) {
  // One less than the smallest top inside the window, so a first row at 0 would pass too.
  int lastTop = -1;
  for (int n = 1; n <= Panel::kChannels; ++n) {
    SCOPED_TRACE(n);
    // geometry() is in the coordinates of the parent, so these comparisons hold for widgets that
    // share one parent.
    const QRect box = Find(QString("txOn%1").arg(n))->geometry();
    const QRect icon = Find(QString("icon%1").arg(n))->geometry();
    const QRect schedule = Find(QString("schedule%1").arg(n))->geometry();
    EXPECT_GT(box.top(), lastTop);
    EXPECT_LT(box.right(), icon.left());
    EXPECT_LT(icon.right(), schedule.left());
    // Box and schedule may differ in height, so their centres need not match exactly; half the
    // height of the box is the most they may be apart.
    EXPECT_LE(qAbs(box.center().y() - schedule.center().y()), box.height() / 2);
    lastTop = box.top();
  }
  EXPECT_LT(Find("txOn16")->geometry().bottom(), window.height());
  EXPECT_LT(Find("schedule1")->geometry().right(), Find("masterList")->geometry().left());
}

// Each row ends with its channel's mode and tone, between the schedule and the master
// list, wide enough for the longest of them.
TEST_F(Window, EachRowShowsItsChannelsModeAndToneBesideItsSchedule) {
  for (int n = 1; n <= Panel::kChannels; ++n) {
    SCOPED_TRACE(n);
    auto* row = Find<QPushButton>(QString("plan%1").arg(n));
    ASSERT_NE(row, nullptr);
    const QRect schedule = Find(QString("schedule%1").arg(n))->geometry();
    EXPECT_LT(schedule.right(), row->geometry().left());
    EXPECT_LT(row->geometry().right(), Find("masterList")->geometry().left());
    // QRect::center() rounds to whole pixels, so two aligned widgets of different heights can
    // differ by one.
    EXPECT_LE(qAbs(row->geometry().center().y() - schedule.center().y()), 1);
    EXPECT_TRUE(row->font().italic()) << "by the rule";
  }
  auto* three = Find<QPushButton>("plan3");
  ASSERT_TRUE(plan.SetLine(2, ChannelPlan{MODE_QPSK125, 2250, -3, true}));
  EXPECT_EQ(three->text(), "QPSK125 2250");
  EXPECT_FALSE(three->font().italic());
  EXPECT_GE(three->width(), three->sizeHint().width()) << "the longest text is cut";
  EXPECT_EQ(three->toolTip(), "Channel 3: QPSK125 at 2250 Hz, -3 dB, RSID on (its own line)");
  // Channel 4 follows the rule: 1500 + 3 x 50 = 1650. Channel 3 would move to 1600, but its own
  // line takes precedence and stays at 2250.
  plan.SetRule(1500, 50, MODE_CW);
  EXPECT_EQ(Find<QPushButton>("plan4")->text(), "CW 1650");
  EXPECT_EQ(Find<QPushButton>("plan4")->toolTip(), "Channel 4: CW at 1650 Hz, 0 dB, RSID off (Freq + (N - 1) x Shift)");
  EXPECT_EQ(three->text(), "QPSK125 2250");

  // Running, the row shows the run's line, which $Mode may change.
  EngineConfig config;
  ApplyDefaultPlan(config);
  // From here the rows show the lines in config and not the edited plan, so channel 3 goes from
  // 2250 to the default 1200.
  plan.BeginRun(config);
  EXPECT_EQ(three->text(), "BPSK31 1200");
  plan.ChangeRunLine(2, ChannelPlan{MODE_BPSK63, 1250, 0, false});
  EXPECT_EQ(three->text(), "BPSK63 1250");
  EXPECT_EQ(three->toolTip(), "Channel 3: BPSK63 at 1250 Hz, 0 dB, RSID off (this run)");
  // The run's lines are dropped and the operator's own line shows again, so a change made during
  // the run has not touched the plan.
  plan.EndRun();
  EXPECT_EQ(three->text(), "QPSK125 2250");
  EXPECT_TRUE(commands.calls.empty());
}

// A row's plan opens the editor beside the window, not modal; its edits go to the plan,
// its buttons to the station, and while the station runs it only shows.
TEST_F(Window, ThePlanEditorEditsThePlanAndIsLockedWhileRunning) {
  // There is no editor until a row is clicked for the first time.
  EXPECT_EQ(window.PlanEditor(), nullptr);
  QTest::mouseClick(Find("plan5"), Qt::LeftButton);
  ChannelPlanDialog* editor = window.PlanEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(editor->windowTitle(), "Channel Plan");
  // Searches the editor only. A miss gives null, which qobject_cast passes through, so the single
  // ASSERT after the casts covers both a missing widget and one of the wrong class.
  auto find = [editor](const QString& name) {
    QWidget* w = editor->findChild<QWidget*>(name);
    if (!w) ADD_FAILURE() << "no " << name.toStdString();
    return w;
  };
  // The editor's names count from 1 and the model from 0: the widgets ending in 5 edit
  // plan.Line(4).
  auto* own = qobject_cast<QCheckBox*>(find("own5"));
  auto* mode = qobject_cast<QComboBox*>(find("mode5"));
  auto* frequency = qobject_cast<QDoubleSpinBox*>(find("frequency5"));
  auto* level = qobject_cast<QDoubleSpinBox*>(find("level5"));
  auto* rsid = qobject_cast<QCheckBox*>(find("rsid5"));
  auto* save = qobject_cast<QPushButton*>(find("savePlan"));
  auto* reload = qobject_cast<QPushButton*>(find("reloadPlan"));
  ASSERT_TRUE(own && mode && frequency && level && rsid && save && reload);
  EXPECT_EQ(editor->focusWidget(), mode) << "the row that was clicked";
  QStringList modes;
  for (int i = 0; i < mode->count(); ++i) modes << mode->itemText(i);
  // The entries must stand in the order of the mode table, since the index from ModeIndex is used
  // below to choose one.
  EXPECT_EQ(modes.join(' ').toStdString(), ModeNames(" "));

  // The rule's values, then a line of its own from them.
  EXPECT_FALSE(own->isChecked());
  EXPECT_EQ(mode->currentText(), "BPSK31");
  // The rule's tone for channel 5: 1000 + 4 x 100 = 1400.
  EXPECT_EQ(frequency->value(), 1400.0);
  EXPECT_FALSE(save->isEnabled());
  // Ticking the box makes a line out of the values the rule was showing, so the tone does not
  // jump, and gives Save something to write.
  QTest::mouseClick(own, Qt::LeftButton);
  ASSERT_TRUE(plan.Line(4).has_value());
  EXPECT_EQ(plan.Line(4)->frequency, 1400.0);
  EXPECT_TRUE(save->isEnabled());

  mode->setCurrentIndex(ModeIndex(MODE_QPSK63));
  // Qt emits activated only when the user picks an entry, not for setCurrentIndex, so the test
  // sends the signal itself.
  emit mode->activated(mode->currentIndex());
  // Half a hertz has to survive the spin box and the model, and to appear in the row's text as
  // 1450.5.
  frequency->setValue(1450.5);
  level->setValue(-7.5);
  QTest::mouseClick(rsid, Qt::LeftButton);
  EXPECT_EQ(plan.Line(4)->mode, MODE_QPSK63);
  EXPECT_EQ(plan.Line(4)->frequency, 1450.5);
  EXPECT_EQ(plan.Line(4)->levelDb, -7.5);
  EXPECT_TRUE(plan.Line(4)->rsid);
  EXPECT_EQ(Find<QPushButton>("plan5")->text(), "QPSK63 1450.5");
  // The level can only lower a channel: 0 dB is the top of the range.
  EXPECT_EQ(level->minimum(), -30.0);
  EXPECT_EQ(level->maximum(), 0.0);

  // Editing a channel of the rule gives it a line too.
  auto* mode7 = qobject_cast<QComboBox*>(find("mode7"));
  // Channel 7 has no line yet. Choosing a mode creates one that takes the tone from the rule, 1000
  // + 6 x 100 = 1600, and ticks the box for it.
  mode7->setCurrentIndex(ModeIndex(MODE_CW));
  emit mode7->activated(mode7->currentIndex());
  ASSERT_TRUE(plan.Line(6).has_value());
  EXPECT_EQ(plan.Line(6)->mode, MODE_CW);
  EXPECT_EQ(plan.Line(6)->frequency, 1600.0);
  EXPECT_TRUE(qobject_cast<QCheckBox*>(find("own7"))->isChecked());

  QTest::mouseClick(save, Qt::LeftButton);
  QTest::mouseClick(reload, Qt::LeftButton);
  EXPECT_EQ(commands.calls, (Calls{"OnSavePlan", "OnReloadPlan"}));
  // Clearing the box removes the line with its edits: 1450.5 is gone and the rule's 1400 is back.
  QTest::mouseClick(own, Qt::LeftButton);
  EXPECT_FALSE(plan.Line(4).has_value()) << "back to the rule";
  EXPECT_EQ(frequency->value(), 1400.0);

  // Running: the run's plan, nothing to edit or press.
  EngineConfig config;
  ApplyDefaultPlan(config);
  // Unlike both the rule (BPSK31 at 1400) and the earlier edits, so what the editor shows next can
  // only have come from the run's configuration.
  config.channels[4] = ChannelPlan{MODE_BPSK125, 1500, -3, false};
  plan.BeginRun(config);
  EXPECT_EQ(mode->currentText(), "BPSK125");
  EXPECT_EQ(frequency->value(), 1500.0);
  for (QWidget* w : std::initializer_list<QWidget*>{own, mode, frequency, level, rsid, save, reload})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_EQ(qobject_cast<QLabel*>(find("planNote"))->text(), "Locked while the station runs");
  plan.EndRun();
  EXPECT_TRUE(mode->isEnabled());
  QTest::mouseClick(find("closePlan"), Qt::LeftButton);
  EXPECT_FALSE(editor->isVisible());
  // Closing only hid the editor. The next click must show the same object again, so pointers to
  // its widgets stay valid.
  QTest::mouseClick(Find("plan5"), Qt::LeftButton);
  EXPECT_EQ(window.PlanEditor(), editor) << "one editor, shown again";
  EXPECT_TRUE(editor->isVisible());
}

// Seven modes and the spare: every button inside the group with its whole label,
// none over another, and the group over no other control.
TEST_F(Window, TheModeButtonsFitInsideTheirGroupAndCoverNoControl) {
  const QWidget* group = Find("modeGroup");
  ASSERT_NE(group, nullptr);
  std::vector<const QWidget*> buttons;
  // The option name in the mode table is also the object name of the button, so a mode added to
  // the table is checked here without a change to the test.
  for (const ModeRow& m : Modes()) buttons.push_back(Find(m.option));
  buttons.push_back(Find("spare"));
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    ASSERT_NE(buttons[i], nullptr);
    SCOPED_TRACE(buttons[i]->objectName().toStdString());
    // Both rectangles are compared in parent coordinates, which suits buttons that lie over the
    // group box as its siblings and not inside it as its children.
    EXPECT_TRUE(group->geometry().contains(buttons[i]->geometry()));
    // The size hint is the width the label needs in the current font and style; anything narrower
    // would cut it.
    EXPECT_GE(buttons[i]->width(), buttons[i]->sizeHint().width()) << "the label is cut";
    // Comparing with the earlier buttons only takes each pair once: eight buttons make 28 pairs.
    for (std::size_t k = 0; k < i; ++k) EXPECT_FALSE(buttons[i]->geometry().intersects(buttons[k]->geometry()));
  }
  // Direct children are enough, as a nested widget is clipped to its parent. The mode buttons are
  // skipped because they belong inside the group.
  for (QWidget* other : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (other == group || std::find(buttons.begin(), buttons.end(), other) != buttons.end()) continue;
    EXPECT_FALSE(group->geometry().intersects(other->geometry())) << other->objectName().toStdString();
  }
  EXPECT_TRUE(window.rect().contains(group->geometry()));
}

TEST_F(Window, WidgetsFollowThePanel) {
  // A change to the model and the look it must have in the window. The look is checked at once,
  // with no event loop in between, so the update has to happen within the setter. The cases share
  // one window and earlier changes stay in force.
  struct Case {
    const char* what;
    std::function<void()> change;
    std::function<bool()> shown;
  };
  const Case cases[] = {
      {"Run off, Stop on",
       [&] {
         panel.run.SetEnabled(false);
         panel.stop.SetEnabled(true);
       },
       [&] { return !Find("run")->isEnabled() && Find("stop")->isEnabled(); }},
      {"edits read-only",
       [&] {
         panel.freq.SetReadOnly(true);
         panel.callsign.SetReadOnly(true);
       },
       [&] { return Find<QLineEdit>("freq")->isReadOnly() && Find<QLineEdit>("callsign")->isReadOnly(); }},
      {"radios disabled",
       [&] {
         panel.rateRadios[3].SetEnabled(false);
         panel.modeRadios[ModeIndex(MODE_CW)].SetEnabled(false);
       },
       [&] { return !Find("rate44100")->isEnabled() && !Find("cw")->isEnabled(); }},
      {"rate chosen",
       [&] {
         panel.rateRadios[0].SetChecked(false);
         panel.rateRadios[2].SetChecked(true);
       },
       [&] {
         return !Find<QAbstractButton>("rate8000")->isChecked() && Find<QAbstractButton>("rate22050")->isChecked();
       }},
      {"Enable caption blinks", [&] { panel.enable.SetText(""); }, [&] { return Shown(Find("enable")).isEmpty(); }},
      {"Enable checked", [&] { panel.enable.SetChecked(true); },
       [&] { return Find<QAbstractButton>("enable")->isChecked(); }},
      {"Card disabled", [&] { panel.card.SetEnabled(false); }, [&] { return !Find("card")->isEnabled(); }},
      {"clock ticks", [&] { panel.clock.SetText("Wed May 01 12:00:00 2024"); },
       [&] { return Shown(Find("clock")) == "Wed May 01 12:00:00 2024"; }},
      {"Freq set", [&] { panel.freq.SetText("1500"); }, [&] { return Shown(Find("freq")) == "1500"; }},
      {"schedule text", [&] { programs[15].SetCurrent("NEWS.TXT"); },
       [&] { return Shown(Find("schedule16")) == "NEWS.TXT"; }},
  };
  for (const Case& c : cases) {
    c.change();
    EXPECT_TRUE(c.shown()) << c.what;
  }
  // Updates from the Panel must not come back as clicks; otherwise a station setting its own
  // controls would send commands to itself.
  EXPECT_TRUE(commands.calls.empty());
}

TEST_F(Window, ClicksReachTheStation) {
  // Stop starts disabled, and Qt gives no click from a disabled button.
  panel.stop.SetEnabled(true);
  struct Case {
    const char* name;
    const char* call;
  };
  // Rates are passed in hertz, modes by their code and channels counted from 0, so txOn3 gives 2.
  // The order matters: 44100 is the last rate clicked and BPSK31 the last mode, and the checks
  // after the loop rely on it.
  const Case cases[] = {
      {"run", "OnOK"},
      {"stop", "OnStop"},
      {"add", "OnAdd"},
      {"delete", "OnDelete"},
      {"reload", "OnReload"},
      {"clear", "OnClear"},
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
      {"txOn3", "OnTxOnClicked 2"},
      {"txOn16", "OnTxOnClicked 15"},
  };
  for (const Case& c : cases) {
    commands.calls.clear();
    QWidget* widget = Find(c.name);
    QTest::mouseClick(widget, Qt::LeftButton);
    // The list was cleared before the click, so this also fails if one click sends two commands.
    EXPECT_EQ(commands.calls, Calls{c.call}) << c.name;
    if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
      EXPECT_TRUE(radio->isChecked()) << c.name;
    }
  }
  // A radio click checks that one radio of its group, in the Panel and on screen.
  const bool rates[4] = {false, false, false, true};
  for (int r = 0; r < 4; ++r) EXPECT_EQ(panel.rateRadios[r].Checked(), rates[r]) << r;
  for (const char* name : {"rate8000", "rate11025", "rate22050"})
    EXPECT_FALSE(Find<QAbstractButton>(name)->isChecked());
  EXPECT_TRUE(Find<QAbstractButton>("rate44100")->isChecked());
  for (std::size_t m = 0; m < Modes().size(); ++m) {
    EXPECT_EQ(panel.modeRadios[m].Checked(), Modes()[m].code == MODE_BPSK) << m;
    EXPECT_EQ(Find<QAbstractButton>(Modes()[m].option)->isChecked(), Modes()[m].code == MODE_BPSK) << m;
  }
  EXPECT_TRUE(Find<QAbstractButton>("bpsk")->isChecked());
  EXPECT_FALSE(Find<QAbstractButton>("cw")->isChecked());

  // Disabled by the Panel: no call.
  commands.calls.clear();
  panel.run.SetEnabled(false);
  panel.rateRadios[1].SetEnabled(false);
  QTest::mouseClick(Find("run"), Qt::LeftButton);
  QTest::mouseClick(Find("rate11025"), Qt::LeftButton);
  EXPECT_TRUE(commands.calls.empty());
}

TEST_F(Window, EnterRunsFromEditsAndDropDownLists) {
  // Editable fields, an editable schedule and the card list, which each treat keys differently; in
  // all of them Return must give OnOK once.
  for (const char* name : {"freq", "callsign", "shift", "commandCombo", "schedule4", "card"}) {
    commands.calls.clear();
    QTest::keyClick(KeyTarget(name), Qt::Key_Return);
    EXPECT_EQ(commands.calls, Calls{"OnOK"}) << name;
  }
}

TEST_F(Window, TxOnBoxTellsThePanelBeforeTheStationAndFollowsIt) {
  auto* box = Find<QCheckBox>("txOn3");
  QTest::mouseClick(box, Qt::LeftButton);
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_EQ(commands.calls, (Calls{"OnTxOnClicked 2", "OnTxOnClicked 2"}));
  // Two clicks, on and then off: each time the Panel already held the new state when the command
  // arrived.
  EXPECT_EQ(commands.txOnAtCall, (std::vector<bool>{true, false}));

  commands.calls.clear();
  // The other direction: a change in the Panel moves the box but must send no command. Index 5 is
  // the box txOn6.
  panel.txOn[5].SetChecked(true);
  EXPECT_TRUE(Find<QCheckBox>("txOn6")->isChecked());
  panel.txOn[5].SetChecked(false);
  EXPECT_FALSE(Find<QCheckBox>("txOn6")->isChecked());
  EXPECT_TRUE(commands.calls.empty());
}

TEST_F(Window, EscapeAndCloseEndTheWindowOnlyWhenTheStationAllows) {
  commands.canClose = false;
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_TRUE(window.isVisible());
  // close() returns false when the window refuses the close event, so the title bar's button is
  // covered as well as the Escape key.
  EXPECT_FALSE(window.close());
  EXPECT_TRUE(window.isVisible());

  commands.canClose = true;
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());
  // Escape only hid the window, so it can be shown again to try the second way out.
  window.show();
  EXPECT_TRUE(window.close());
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(commands.calls.empty());
}

TEST_F(Window, TypingGoesToThePanel) {
  struct Case {
    const char* name;
    // A reference, so Text() reads what the Panel holds after the typing and not a copy from
    // before.
    Control& control;
    int cursor;
    const char* typed;
    const char* panelText;
    // Writing the Panel's text back with setText would move the cursor to the end: for 15000 it
    // would stand at 5 and not at 2, and the next key would land in the wrong place.
    int cursorAfter;
  };
  // The fixture's texts are the starting point. "dl1abc/" typed before "None" becomes all
  // capitals. In "1000" with the cursor after the 1, the 5 goes in and the x is refused: "15000".
  // In "100" only the 2 of "a2b" is taken: "2100", with the cursor at 1.
  const Case cases[] = {
      {"callsign", panel.callsign, 0, "dl1abc/", "DL1ABC/NONE", 7},
      {"freq", panel.freq, 1, "5x", "15000", 2},
      {"shift", panel.shift, 0, "a2b", "2100", 1},
      {"commandCombo", panel.commandCombo, 0, "$Wa", "$Wa", 3},  // no completion to the line below
  };
  // An entry that begins like the typed text. The completer an editable combo box has by default
  // would extend "$Wa" to this whole line.
  panel.commandCombo.AddString("$Wait=60   //Pauses commanding for x seconds");
  for (const Case& c : cases) {
    QWidget* target = KeyTarget(c.name);
    auto* combo = qobject_cast<QComboBox*>(target);
    auto* edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(target);
    ASSERT_NE(edit, nullptr) << c.name;
    edit->setCursorPosition(c.cursor);
    QTest::keyClicks(target, c.typed);
    EXPECT_EQ(c.control.Text(), c.panelText) << c.name;
    EXPECT_EQ(edit->text(), c.panelText) << c.name;
    // The cursor stays where the typing left it.
    EXPECT_EQ(edit->cursorPosition(), c.cursorAfter) << c.name;
  }
  // A schedule's current entry is the channel's program.
  QWidget* schedule = KeyTarget("schedule1");
  auto* scheduleEdit = qobject_cast<QComboBox*>(schedule)->lineEdit();
  scheduleEdit->setCursorPosition(0);
  QTest::keyClicks(schedule, "news.txt");
  EXPECT_EQ(programs[0].Current(), "news.txt");
  EXPECT_EQ(scheduleEdit->text(), "news.txt");
  // The length of "news.txt". The name keeps its small letters, unlike the callsign.
  EXPECT_EQ(scheduleEdit->cursorPosition(), 8);
  EXPECT_TRUE(commands.calls.empty());
}

TEST_F(Window, ListsShowThePanelLinesWithItsSelection) {
  auto* status = Find<QListWidget>("statusList");
  for (int i = 0; i < 60; ++i)
    panel.statusList.SetCurSel(panel.statusList.AddString(QString("12:00:%1 > line").arg(i)));
  ASSERT_EQ(status->count(), 60);
  EXPECT_EQ(status->item(59)->text(), "12:00:59 > line");
  EXPECT_EQ(status->currentRow(), 59);
  EXPECT_TRUE(status->item(59)->isSelected());
  EXPECT_TRUE(status->viewport()->rect().contains(status->visualItemRect(status->item(59))));

  auto* master = Find<QListWidget>("masterList");
  for (const char* line : {"$Start=1", "$Wait=60", "$Stop=1"}) panel.masterList.AddString(line);
  // Deleting the first line leaves Wait and Stop; inserting at 1 puts Reload between them.
  panel.masterList.DeleteString(0);
  panel.masterList.InsertString(1, "$Reload");
  ASSERT_EQ(master->count(), 3);
  EXPECT_EQ(master->item(0)->text(), "$Wait=60");
  EXPECT_EQ(master->item(1)->text(), "$Reload");
  EXPECT_EQ(master->item(2)->text(), "$Stop=1");
  QTest::mouseClick(master->viewport(), Qt::LeftButton, {}, master->visualItemRect(master->item(1)).center());
  EXPECT_EQ(panel.masterList.CurSel(), 1);
  const QPoint first = master->visualItemRect(master->item(0)).center();
  QTest::mouseClick(master->viewport(), Qt::LeftButton, {}, first);
  // The single click before this selects row 0 and sends nothing; only the double click reaches
  // the station.
  QTest::mouseDClick(master->viewport(), Qt::LeftButton, {}, first);
  EXPECT_EQ(commands.calls, Calls{"OnMasterDoubleClick 0"});
  EXPECT_EQ(panel.masterList.CurSel(), 0);

  // A schedule keeps its current entry while its lines come and go.
  programs[0].SetCurrent("NEWS.TXT");
  programs[0].Append("WX.TXT");
  EXPECT_EQ(Find<QComboBox>("schedule1")->currentText(), "NEWS.TXT");

  auto* card = Find<QComboBox>("card");
  // One step down from the first entry. Here the choice starts in the widget and has to arrive in
  // the Panel as both index and text.
  QTest::keyClick(card, Qt::Key_Down);
  EXPECT_EQ(panel.card.CurSel(), 1);
  EXPECT_EQ(panel.card.Text(), "1");
  panel.card.ResetContent();
  panel.card.AddString("-1 Auto");
  panel.card.AddString("1 USB Audio CODEC");
  panel.card.SetCurSel(1);
  ASSERT_EQ(card->count(), 2);
  EXPECT_EQ(card->currentText(), "1 USB Audio CODEC");
  // The list that drops down must be wide enough for the whole device name, even where the closed
  // box is narrower.
  EXPECT_GE(card->view()->minimumWidth(), card->fontMetrics().horizontalAdvance("1 USB Audio CODEC"));
}

TEST_F(Window, AnIconChangeRedrawsItsChannelAndEveryLaterOneFromThePanel) {
  // Set before the pictures are cleared, so channel index 9 can only get this icon back if the
  // redraw asks the Panel for each channel's own status.
  panel.SetChannelStatusIcon(9, STATUS_FILE);
  QLabel* icons[Panel::kChannels];
  for (int c = 0; c < Panel::kChannels; ++c) {
    icons[c] = Find<QLabel>(QString("icon%1").arg(c + 1));
    ASSERT_NE(icons[c], nullptr);
    icons[c]->clear();  // whatever gets a picture again was redrawn
  }
  // Redraws indices 2 to 15. The two before it must stay empty, which shows that the redraw starts
  // at the changed channel.
  panel.SetChannelStatusIcon(2, STATUS_ID);
  EXPECT_TRUE(icons[0]->pixmap().isNull());
  EXPECT_TRUE(icons[1]->pixmap().isNull());
  for (int c = 2; c < Panel::kChannels; ++c)
    EXPECT_EQ(ImageOf(icons[c]), StatusIconPixmap(panel.StatusIcon(c)).toImage()) << c;
  EXPECT_EQ(ImageOf(icons[2]), StatusIconPixmap(STATUS_ID).toImage());
  EXPECT_EQ(ImageOf(icons[9]), StatusIconPixmap(STATUS_FILE).toImage());
  EXPECT_EQ(ImageOf(icons[15]), StatusIconPixmap(STATUS_OFF).toImage());
}

TEST_F(Window, AboutBoxComesWithF1AndFromTheWindowMenu) {
  QCoreApplication::setApplicationVersion("1.2.3");
  QString title, texts;
  // The About box runs its own event loop and keyClick does not return until it is closed. The
  // timer has to be set beforehand so that it fires inside that loop, reads the box and presses
  // OK.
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
  EXPECT_EQ(title, "About Tarnvik");
  EXPECT_TRUE(texts.contains("Tarnvik 1.2.3")) << texts.toStdString();

  QStringList entries;
  // The same for the menu, which is a popup and not a modal window, so it is found through
  // activePopupWidget and has to be closed from here.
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
    // A fixed format, so that alpha can be read from each pixel and the icons compare with one
    // another on equal terms.
    const QImage image = StatusIconPixmap(c.status).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(32, 32));
    EXPECT_EQ(image.pixelColor(0, 0), c.band);
    // Counts over both halves of the 32 x 32 icon: each must reach 32 x 16 = 512, so one
    // see-through pixel above or one painted pixel below fails.
    int opaqueTop = 0, clearBottom = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const int alpha = qAlpha(image.pixel(x, y));
        if (y < 16 && alpha == 255) ++opaqueTop;
        if (y >= 16 && alpha == 0) ++clearBottom;
      }
    EXPECT_EQ(opaqueTop, 32 * 16);
    EXPECT_EQ(clearBottom, 32 * 16);
    // The word is there: the band is not one colour.
    EXPECT_NE(image.copy(0, 0, 32, 16), QImage(32, 16, QImage::Format_ARGB32).convertToFormat(image.format()));
    // Compared with the icons before it, which over the loop covers every pair.
    for (const QImage& other : images) EXPECT_NE(image, other);
    images.push_back(image);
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
  EXPECT_EQ(items, (QStringList{"None", "VOX", "Hamlib", "RTS", "DTR"}));
  EXPECT_EQ(method->currentText(), "None");
  struct Case {
    int index;
    bool rig, port, baud;
  };
  // Hamlib needs all three fields, RTS and DTR only the port, VOX and None nothing. The order
  // moves between these sets, so fields have to be greyed again as well as enabled.
  for (const Case c : {Case{2, true, true, true}, Case{3, false, true, false}, Case{4, false, true, false},
                       Case{1, false, false, false}, Case{0, false, false, false}}) {
    SCOPED_TRACE(c.index);
    method->setCurrentIndex(c.index);
    emit method->activated(c.index);
    EXPECT_EQ(panel.pttMethod.CurSel(), c.index);
    EXPECT_EQ(rig->isEnabled(), c.rig);
    EXPECT_EQ(port->isEnabled(), c.port);
    EXPECT_EQ(baud->isEnabled(), c.baud);
  }
  // The loop ended on None with the fields greyed. Choosing Hamlib through the Panel must enable
  // them again, or the typing below would go nowhere.
  panel.pttMethod.SetCurSel(2);
  EXPECT_EQ(method->currentText(), "Hamlib");
  QTest::keyClicks(rig, "1x2");  // digits only
  EXPECT_EQ(panel.pttRig.Text(), "12");
  QTest::keyClicks(port, "/dev/ttyUSB0");
  EXPECT_EQ(panel.pttPort.Text(), "/dev/ttyUSB0");
  // Running: the station disables the group's controls.
  for (Control* c : std::initializer_list<Control*>{&panel.pttMethod, &panel.pttRig, &panel.pttPort, &panel.pttBaud})
    c->SetEnabled(false);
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
  EXPECT_GT(drive->geometry().top(), Find("pttBaud")->geometry().bottom());
  EXPECT_EQ(drive->minimum(), -40.0);
  EXPECT_EQ(drive->maximum(), 0.0);
  // From the widget to the Panel, which holds the drive as text with one decimal; the next step
  // goes the other way, where "-12.0" has to be read back as a number.
  drive->setValue(-6.5);
  EXPECT_EQ(panel.drive.Text(), "-6.5");
  panel.drive.SetText("-12.0");
  EXPECT_EQ(drive->value(), -12.0);
  EXPECT_TRUE(drive->isEnabled());
}

TEST_F(Window, TheMonitorSitsBelowTheChannelRowsAndCoversNoControl) {
  auto* monitor = Find<MonitorView>("monitor");
  ASSERT_NE(monitor, nullptr);
  EXPECT_GE(monitor->height(), 180);
  EXPECT_GE(monitor->width(), 400);
  EXPECT_TRUE(window.rect().contains(monitor->geometry()));
  EXPECT_GT(monitor->y(), Find("schedule16")->geometry().bottom());
  for (QWidget* other : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Hidden widgets are passed over, as they cover nothing on the screen.
    if (other == monitor || !other->isVisible()) continue;
    EXPECT_FALSE(monitor->geometry().intersects(other->geometry())) << other->objectName().toStdString();
  }
}

// docs/window.png: the example station with a plan of several modes in the window, three
// quarters of a minute into a render of it, everything shown as the program shows it.
TEST(WindowPicture, Screenshot) {
  const QString path = qEnvironmentVariable("TARNVIK_SCREENSHOT");
  if (path.isEmpty()) GTEST_SKIP() << "set TARNVIK_SCREENSHOT=file.png to write a screenshot";
  // Made absolute before the working directory changes; a relative path would otherwise end up in
  // the temporary directory and vanish with it.
  const QString picture = QFileInfo(path).absoluteFilePath();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The render works in a copy, so the plan and the WAV file written below leave the example
  // station as it is.
  ASSERT_EQ(QProcess::execute("cp", {"-r", TARNVIK_EXAMPLE_STATION, dir.filePath("station")}), 0);
  const QString previous = QDir::currentPath();
  QDir::setCurrent(dir.filePath("station"));
  // Local times in the picture then do not depend on the machine; tzset makes the C library take
  // up the new zone.
  qputenv("TZ", "UTC");
  tzset();
  {
    // A plan of several modes: the rows show it, the render sends it, the monitor marks it.
    QFile file(ChannelPlanModel::kFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Only six channels get a line here, the first column being the channel; the other ten stay on
    // the rule.
    file.write("3 QPSK63 1200 -3 off\n10 QPSK31 1900 0 off\n13 BPSK63 2300 -6 off\n"
               "14 QPSK125 2550 -6 off\n15 CW 2750 -10 off\n16 BPSK125 2950 -3 off\n");
  }
  StationOptions options;
  options.settings.callsign = "DL1ABC";
  options.wavPath = "mix.wav";
  options.durationSeconds = 50.0;
  options.start = "2026-12-18 19:00:02";
  std::unique_ptr<CTarnvikDlg> window;
  std::unique_ptr<MonitorFeed> feed;
  RenderWatch watch;
  // The Panel and the station are handed over by RunRender, so the window and the monitor feed are
  // built in this callback, before audio is rendered that they should show.
  watch.started = [&](Station& station, Panel& panel) {
    window = std::make_unique<CTarnvikDlg>(panel, station, station.Programs(), station.Plan());
    feed = std::make_unique<MonitorFeed>(*window->Monitor());
    QObject::connect(&station, &Station::runStarted, feed.get(), &MonitorFeed::Configure);
    QObject::connect(&station, &Station::mixBlock, feed.get(), &MonitorFeed::OnBlock);
    panel.enable.SetChecked(true);
    window->show();
  };
  // Stays false if the callback is not reached or the file cannot be written; both show up in the
  // check at the end.
  bool saved = false;
  watch.atSeconds = 45.0;
  watch.at = [&](Station&, Panel& panel) {
    const int last = panel.statusList.GetCount() - 1;
    // Selecting the last status line scrolls the list to the newest entries, and processEvents
    // lets waiting updates happen before the picture is taken.
    panel.statusList.SetCurSel(last);
    QApplication::processEvents();
    saved = window->grab().save(picture);
  };
  std::ostringstream out, err;
  EXPECT_EQ(RunRender(options, out, err, watch), 0) << err.str();
  window.reset();
  QDir::setCurrent(previous);
  EXPECT_TRUE(saved) << picture.toStdString();
}

}  // namespace
}  // namespace tarnvik

int main(int argc, char** argv) {
  // Test discovery runs this without the tests' environment, and no display is needed.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Widgets and pixmaps need the application object, so it exists before the first test and until
  // the last has ended. The platform is read from the environment here, which is why the default
  // is set first.
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
