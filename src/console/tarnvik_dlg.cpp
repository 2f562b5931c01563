#include "console/tarnvik_dlg.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>
#include <functional>
#include <vector>

#include "console/about_box.h"
#include "console/channel_plan_dialog.h"
#include "console/status_icons.h"
#include "monitor/monitor_view.h"
#include "signal/modes.h"

namespace tarnvik {
namespace {

constexpr int kClientWidth = 480;  // dialog units
constexpr int kClientHeight = 430;
constexpr int kMonitorTop = 297;  // the monitor strip and the PTT group below the rows
constexpr int kMonitorHeight = 127;

// Only a real change touches the edit, so typing never loses its cursor.
void ShowText(QLineEdit* edit, const QString& text) {
  if (edit->text() == text) return;
  const int cursor = edit->cursorPosition();
  edit->setText(text);
  edit->setCursorPosition(qMin(cursor, static_cast<int>(text.size())));
}

// Each connection has the control on one end and its widget on the other (as sender or
// context), so it ends with whichever goes first.
void BindButton(Control& control, QAbstractButton* button) {
  auto show = [&control, button] {
    button->setEnabled(control.Enabled());
    if (button->isCheckable()) button->setChecked(control.Checked());
  };
  show();
  QObject::connect(&control, &Control::changed, button, show);
}

void BindCheckBox(Control& control, QCheckBox* box) {
  BindButton(control, box);
  // Connected before any command, so the Panel knows the new state when the call comes.
  QObject::connect(box, &QAbstractButton::clicked, &control, [&control](bool checked) { control.SetChecked(checked); });
}

void BindCaption(Control& control, QAbstractButton* button) {
  auto show = [&control, button] { button->setText(control.Text()); };
  show();
  QObject::connect(&control, &Control::changed, button, show);
}

struct Radio {
  Control* control;
  QRadioButton* button;
};

// One group of radio buttons; report(i) tells of a click on the i-th. Qt's own
// exclusivity is off, as the checks come from the Panel.
void BindRadioGroup(const std::vector<Radio>& group, const std::function<void(int)>& report) {
  for (const Radio& radio : group) {
    radio.button->setAutoExclusive(false);
    BindButton(*radio.control, radio.button);
  }
  for (int i = 0; i < static_cast<int>(group.size()); ++i) {
    QObject::connect(group[i].button, &QRadioButton::clicked, group[i].control, [group, i, report] {
      // A radio button checks itself and clears its group before it reports the click.
      for (int k = 0; k < static_cast<int>(group.size()); ++k) group[k].control->SetChecked(k == i);
      report(i);
      // Clicking a checked radio unchecked the widget; the Panel has the last word.
      for (const Radio& radio : group) radio.button->setChecked(radio.control->Checked());
    });
  }
}

enum class Typed { kAsIs, kUpperCase };

void BindEdit(Control& control, QLineEdit* edit, Typed typed = Typed::kAsIs, bool alwaysReadOnly = false) {
  auto show = [&control, edit, alwaysReadOnly] {
    ShowText(edit, control.Text());
    edit->setReadOnly(alwaysReadOnly || control.ReadOnly());
    edit->setEnabled(control.Enabled());
  };
  show();
  QObject::connect(&control, &Control::changed, edit, show);
  // Upper case applies to what the operator types, not to the Panel's text ("None").
  QObject::connect(edit, &QLineEdit::textEdited, &control, [&control, edit, typed](const QString& text) {
    if (typed == Typed::kUpperCase) ShowText(edit, text.toUpper());
    control.SetText(edit->text());
  });
}

// Whether the count lines shown by text(i) are the first lines of items.
template <typename Text>
bool ShowsFirstLines(const QStringList& items, int count, Text text) {
  if (count > items.size()) return false;
  for (int i = 0; i < count; ++i)
    if (text(i) != items[i]) return false;
  return true;
}

void BindList(ListControl& control, QListWidget* list) {
  auto show = [&control, list] {
    const QSignalBlocker quiet(list);
    const QStringList& items = control.Items();
    const int shown = list->count();
    // The status list only grows, line by line: append rather than rebuild.
    if (ShowsFirstLines(items, shown, [list](int i) { return list->item(i)->text(); })) {
      list->addItems(items.mid(shown));
    } else {
      list->clear();
      list->addItems(items);
    }
    const int selection = control.CurSel();
    if (list->currentRow() != selection) list->setCurrentRow(selection);
    if (selection >= 0) list->scrollToItem(list->item(selection));
    list->setEnabled(control.Enabled());
  };
  show();
  QObject::connect(&control, &ListControl::itemsChanged, list, show);
  QObject::connect(&control, &Control::changed, list, [&control, list] { list->setEnabled(control.Enabled()); });
  QObject::connect(list, &QListWidget::currentRowChanged, &control, [&control](int row) { control.SetCurSel(row); });
}

void BindCombo(ListControl& control, QComboBox* combo) {
  QLineEdit* edit = combo->lineEdit();
  auto showState = [&control, combo, edit] {
    ShowText(edit, control.Text());
    edit->setReadOnly(control.ReadOnly());
    combo->setEnabled(control.Enabled());
  };
  auto showItems = [&control, combo, edit] {
    const QSignalBlocker quiet(combo);
    const QStringList& items = control.Items();
    if (combo->count() != items.size() ||
        !ShowsFirstLines(items, combo->count(), [combo](int i) { return combo->itemText(i); })) {
      combo->clear();
      combo->addItems(items);
    }
    if (combo->currentIndex() != control.CurSel()) combo->setCurrentIndex(control.CurSel());
    // Filling and selecting rewrite the edit text; the Panel's text stands.
    ShowText(edit, control.Text());
  };
  showItems();
  showState();
  QObject::connect(&control, &ListControl::itemsChanged, combo, showItems);
  QObject::connect(&control, &Control::changed, combo, showState);
  QObject::connect(edit, &QLineEdit::textEdited, &control, [&control](const QString& text) { control.SetText(text); });
  QObject::connect(combo, &QComboBox::activated, &control, [&control](int index) { control.SetCurSel(index); });
}

// A channel's program in its schedule combo: the entries to come as the list, the
// current entry as the edit text, which the operator may type into or pick from the list.
void BindProgram(ChannelProgram& program, QComboBox* combo) {
  QLineEdit* edit = combo->lineEdit();
  auto show = [&program, combo, edit] {
    const QSignalBlocker quiet(combo);
    const QStringList& items = program.Entries();
    if (combo->count() != items.size() ||
        !ShowsFirstLines(items, combo->count(), [combo](int i) { return combo->itemText(i); })) {
      combo->clear();
      combo->addItems(items);
    }
    if (combo->currentIndex() != -1) combo->setCurrentIndex(-1);
    // Filling rewrites the edit text; the program's current entry stands.
    ShowText(edit, program.Current());
  };
  show();
  QObject::connect(&program, &ChannelProgram::changed, combo, show);
  QObject::connect(edit, &QLineEdit::textEdited, &program, [&program](const QString& text) { program.SetCurrent(text); });
  QObject::connect(combo, &QComboBox::activated, &program,
                   [&program, combo](int index) { program.SetCurrent(combo->itemText(index)); });
}

// A number of dB in half-dB steps, as the Panel's text ("-6.0").
void BindDecibels(Control& control, QDoubleSpinBox* spin) {
  auto show = [&control, spin] {
    const QSignalBlocker quiet(spin);
    spin->setValue(control.Text().toDouble());
    spin->setEnabled(control.Enabled());
  };
  show();
  QObject::connect(&control, &Control::changed, spin, show);
  QObject::connect(spin, &QDoubleSpinBox::valueChanged, &control,
                   [&control](double value) { control.SetText(QString::number(value, 'f', 1)); });
}

// A fixed list to choose from: the operator cannot type into it.
void BindChoice(ListControl& control, QComboBox* combo) {
  auto show = [&control, combo] {
    const QSignalBlocker quiet(combo);
    if (combo->count() != control.GetCount() ||
        !ShowsFirstLines(control.Items(), combo->count(), [combo](int i) { return combo->itemText(i); })) {
      combo->clear();
      combo->addItems(control.Items());
    }
    combo->setCurrentIndex(control.CurSel());
    combo->setEnabled(control.Enabled());
  };
  show();
  QObject::connect(&control, &ListControl::itemsChanged, combo, show);
  QObject::connect(&control, &Control::changed, combo, show);
  QObject::connect(combo, &QComboBox::activated, &control, [&control](int index) { control.SetCurSel(index); });
}

QComboBox* NewCombo(QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setEditable(true);
  // The Panel owns the lines: typing neither adds one nor completes to one.
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setCompleter(nullptr);
  return combo;
}

// A drop-down list at least minWidth wide and wide enough for its longest line.
void FitDropDown(ListControl& control, QComboBox* combo, int minWidth) {
  auto fit = [combo, minWidth] {
    const QFontMetrics metrics(combo->view()->font());
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i) widest = qMax(widest, metrics.horizontalAdvance(combo->itemText(i)));
    const int scrollBar = combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    combo->view()->setMinimumWidth(qMax(minWidth, widest + scrollBar + 2 * metrics.averageCharWidth()));
  };
  fit();
  QObject::connect(&control, &ListControl::itemsChanged, combo, fit);
}

// Long lines are cut at the right edge: the list boxes scroll only up and down.
QListWidget* NewListBox(QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  return list;
}

// A check box with its text on the left of the box.
QCheckBox* NewLeftTextBox(const QString& text, QWidget* parent) {
  auto* box = new QCheckBox(text, parent);
  box->setLayoutDirection(Qt::RightToLeft);
  return box;
}

// Five lines of the label "T X  O N" in the height the layout gives it.
QFont FontForLines(QFont font, int lines, int height) {
  for (int pixels = QFontMetrics(font).height(); pixels > 5; --pixels) {
    font.setPixelSize(pixels);
    if (QFontMetrics(font).lineSpacing() * lines <= height) break;
  }
  return font;
}

template <typename W>
W* Placed(W* widget, const QString& name, const QRect& place) {
  widget->setObjectName(name);
  widget->setGeometry(place);
  return widget;
}

QLabel* NewStatic(const QString& text, QWidget* parent, const QRect& place) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(place);
  return label;
}

}  // namespace

CTarnvikDlg::CTarnvikDlg(Panel& panel, StationCommands& commands, ChannelPrograms& programs, ChannelPlanModel& plan,
                         QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      panel_(panel),
      commands_(commands),
      programs_(programs),
      plan_(plan) {
  setWindowTitle("Tarnvik 16-Channel PSK31 Multiplexer");
  setWindowIcon(MainIcon());
  const QFontMetricsF metrics(font());
  baseX_ = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0;
  baseY_ = metrics.height();
  // The layout was measured in a narrower font: widen the unit until its texts fit.
  struct Fit {
    const char* text;
    int width;
  };
  static constexpr Fit kFits[] = {{"CWID Callsign", 46},
                                  {"Individual Channel Schedules and Control", 132},
                                  {"Master Command Controller", 87},
                                  {"Schedule and Transmission Status", 110},
                                  {"Shift", 16},
                                  {"Wed Jan 02 02:03:55 1980   (    51 )", 126}};
  for (const Fit& fit : kFits) baseX_ = qMax(baseX_, 4.0 * metrics.horizontalAdvance(fit.text) / fit.width);
  setFixedSize(Units(0, 0, kClientWidth, kClientHeight).size());

  // Creation order is the tab order, and group boxes come before what they frame.
  BuildTop();
  BuildMode();
  BuildFrequency();
  BuildSampleRate();
  BuildMaster();
  BuildChannels();
  BuildMonitor();
  BuildPtt();

  auto* about = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(about, &QShortcut::activated, this, &CTarnvikDlg::ShowAbout);
}

QPoint CTarnvikDlg::Units(int x, int y) const { return {qRound(x * baseX_ / 4.0), qRound(y * baseY_ / 8.0)}; }

QRect CTarnvikDlg::Units(int x, int y, int width, int height) const {
  return {Units(x, y), QSize(Units(width, height).x(), Units(width, height).y())};
}

void CTarnvikDlg::BuildTop() {
  NewStatic("CWID Callsign", this, Units(8, 5, 46, 8));
  auto* callsign = Placed(new QLineEdit(this), "callsign", Units(8, 15, 44, 12));
  BindEdit(panel_.callsign, callsign, Typed::kUpperCase);

  // Run, Stop and the clock sit close to the call sign, to leave the mode group room.
  auto* run = Placed(new QPushButton("Run", this), "run", Units(61, 10, 50, 18));
  run->setDefault(true);
  BindButton(panel_.run, run);
  connect(run, &QPushButton::clicked, this, [this] { commands_.OnOK(); });
  auto* stop = Placed(new QPushButton("Stop", this), "stop", Units(61, 31, 50, 17));
  BindButton(panel_.stop, stop);
  connect(stop, &QPushButton::clicked, this, [this] { commands_.OnStop(); });

  auto* clock = Placed(new QLineEdit(this), "clock", Units(117, 12, 130, 12));
  clock->setFrame(false);
  clock->setFocusPolicy(Qt::ClickFocus);
  QPalette flat = clock->palette();
  flat.setColor(QPalette::Base, flat.color(QPalette::Window));
  clock->setPalette(flat);
  BindEdit(panel_.clock, clock, Typed::kAsIs, true);

  auto* txOn = Placed(new QLabel("T\nX\n\nO\nN", this), "txOnLabel", Units(24, 29, 8, 32));
  txOn->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  txOn->setFont(FontForLines(txOn->font(), 5, txOn->height()));

  NewStatic("Individual Channel Schedules and Control", this, Units(93, 51, 132, 8));
}

void CTarnvikDlg::BuildMode() {
  // Two columns in table order, BPSK left and QPSK right by rate, then CW and the spare:
  // seven modes and the spare in the height that held four.
  Placed(new QGroupBox("Mode", this), "modeGroup", Units(251, 2, 96, 55));
  const auto modes = Modes();
  std::vector<Radio> group;
  auto add = [&](Control* control, const char* label, const char* name) {
    const int i = static_cast<int>(group.size());
    const QRect place = Units(257 + 44 * (i % 2), 14 + 10 * (i / 2), 43, 10);
    group.push_back({control, Placed(new QRadioButton(label, this), name, place)});
  };
  for (std::size_t m = 0; m < modes.size(); ++m) add(&panel_.modeRadios[m], modes[m].name, modes[m].option);
  add(&panel_.spareRadio, "spare", "spare");
  // "spare" is always disabled and reports nothing.
  BindRadioGroup(group, [this, modes](int m) {
    if (m < static_cast<int>(modes.size())) commands_.OnModeClicked(modes[m].code);
  });
}

void CTarnvikDlg::BuildFrequency() {
  Placed(new QGroupBox("Frequency Control", this), "frequencyGroup", Units(350, 3, 70, 54));
  const QRegularExpression digits("[0-9]*");
  NewStatic("Freq", this, Units(356, 15, 19, 8));
  auto* freq = Placed(new QLineEdit(this), "freq", Units(375, 12, 40, 12));
  freq->setValidator(new QRegularExpressionValidator(digits, freq));
  BindEdit(panel_.freq, freq);
  NewStatic("Shift", this, Units(356, 30, 16, 8));
  auto* shift = Placed(new QLineEdit(this), "shift", Units(375, 26, 40, 12));
  shift->setValidator(new QRegularExpressionValidator(digits, shift));
  BindEdit(panel_.shift, shift);
  NewStatic("Card", this, Units(356, 43, 16, 8));
  auto* card = Placed(NewCombo(this), "card", Units(376, 40, 40, 12));
  BindCombo(panel_.card, card);
  FitDropDown(panel_.card, card, Units(0, 0, 68, 0).width());
}

void CTarnvikDlg::BuildSampleRate() {
  Placed(new QGroupBox("Sample Rate", this), "rateGroup", Units(423, 2, 50, 55));
  static constexpr int kY[4] = {10, 20, 31, 42};
  static constexpr int kWidth[4] = {32, 36, 36, 36};
  std::vector<Radio> group;
  for (int r = 0; r < 4; ++r) {
    const QString rate = QString::number(Panel::kSampleRates[r]);
    group.push_back(
        {&panel_.rateRadios[r], Placed(new QRadioButton(rate, this), "rate" + rate, Units(429, kY[r], kWidth[r], 10))});
  }
  BindRadioGroup(group, [this](int r) { commands_.OnSampleRateClicked(Panel::kSampleRates[r]); });
}

void CTarnvikDlg::BuildMaster() {
  NewStatic("Master Command Controller", this, Units(290, 61, 87, 8));
  auto* enable = Placed(NewLeftTextBox(QString(), this), "enable", Units(377, 60, 38, 10));
  BindCheckBox(panel_.enable, enable);
  BindCaption(panel_.enable, enable);

  struct Button {
    const char* name;
    const char* label;
    int x;
    Control& control;
    void (*command)(StationCommands&);
  };
  const Button buttons[5] = {
      {"add", "Add", 290, panel_.add, [](StationCommands& s) { s.OnAdd(); }},
      {"delete", "Delete", 327, panel_.del, [](StationCommands& s) { s.OnDelete(); }},
      {"reload", "Reload", 364, panel_.reload, [](StationCommands& s) { s.OnReload(); }},
      {"clear", "Clear", 401, panel_.clear, [](StationCommands& s) { s.OnClear(); }},
      {"save", "Save", 438, panel_.save, [](StationCommands& s) { s.OnSave(); }},
  };
  for (const Button& b : buttons) {
    auto* button = Placed(new QPushButton(b.label, this), b.name, Units(b.x, 72, 35, 14));
    BindButton(b.control, button);
    connect(button, &QPushButton::clicked, this, [this, command = b.command] { command(commands_); });
  }

  auto* command = Placed(NewCombo(this), "commandCombo", Units(290, 88, 183, 12));
  BindCombo(panel_.commandCombo, command);
  FitDropDown(panel_.commandCombo, command, Units(0, 0, 210, 0).width());

  auto* master = Placed(NewListBox(this), "masterList", Units(290, 104, 183, 77));
  BindList(panel_.masterList, master);
  connect(master, &QListWidget::itemDoubleClicked, this,
          [this, master](QListWidgetItem* item) { commands_.OnMasterDoubleClick(master->row(item)); });

  NewStatic("Schedule and Transmission Status", this, Units(323, 187, 110, 8));
  auto* status = Placed(NewListBox(this), "statusList", Units(290, 198, 183, 89));
  BindList(panel_.statusList, status);
}

void CTarnvikDlg::BuildChannels() {
  for (int c = 0; c < Panel::kChannels; ++c) {
    const int y = 63 + 14 * c;
    const QString number = QString::number(c + 1);
    auto* box =
        Placed(NewLeftTextBox(number, this), "txOn" + number, c < 9 ? Units(11, y, 20, 10) : Units(7, y, 24, 10));
    BindCheckBox(panel_.txOn[c], box);
    connect(box, &QCheckBox::clicked, this, [this, c] { commands_.OnTxOnClicked(c); });

    // Icons keep their own size: the transparent lower half lies over the next row.
    icons_[c] = Placed(new QLabel(this), "icon" + number,
                       QRect(Units(c == 0 ? 61 : 62, y + 1), StatusIconPixmap(STATUS_OFF).size()));
    icons_[c]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ShowIcon(c);

    // Narrower than the schedules once were, to leave the channel's plan room beside it.
    auto* schedule = Placed(NewCombo(this), "schedule" + number, Units(87, y - 1, 140, 12));
    BindProgram(programs_[c], schedule);

    planRows_[c] = Placed(new QPushButton(this), "plan" + number, Units(229, y - 1, 58, 12));
    planRows_[c]->setFlat(true);
    planRows_[c]->setStyleSheet("text-align: left; padding-left: 3px;");
    // Enter stays with Run.
    planRows_[c]->setAutoDefault(false);
    planRows_[c]->setFocusPolicy(Qt::TabFocus);
    planRows_[c]->setCursor(Qt::PointingHandCursor);
    connect(planRows_[c], &QPushButton::clicked, this, [this, c] { OpenPlanEditor(c); });
  }
  ShowPlanRows();
  connect(&plan_, &ChannelPlanModel::changed, this, &CTarnvikDlg::ShowPlanRows);
  connect(&panel_, &Panel::iconRedrawn, this, [this](int c) {
    if (c < 0 || c >= Panel::kChannels) return;
    ShowIcon(c);
    icons_[c]->repaint();
  });
}

void CTarnvikDlg::BuildMonitor() {
  monitor_ = Placed(new MonitorView(this), "monitor", Units(8, kMonitorTop, 372, kMonitorHeight));
}

void CTarnvikDlg::BuildPtt() {
  Placed(new QGroupBox("PTT", this), "pttGroup", Units(386, kMonitorTop - 2, 87, kMonitorHeight + 2));
  NewStatic("Key", this, Units(392, kMonitorTop + 14, 22, 8));
  auto* method = Placed(new QComboBox(this), "pttMethod", Units(416, kMonitorTop + 11, 51, 12));
  BindChoice(panel_.pttMethod, method);

  const QRegularExpression digits("[0-9]*");
  struct Field {
    const char* name;
    const char* label;
    Control& control;
    bool digitsOnly;
    // The methods (index into Panel::kPttMethods) that use the field.
    std::vector<int> usedBy;
  };
  const Field fields[3] = {{"pttRig", "Rig", panel_.pttRig, true, {2}},
                           {"pttPort", "Port", panel_.pttPort, false, {2, 3, 4}},
                           {"pttBaud", "Baud", panel_.pttBaud, true, {2}}};
  int y = kMonitorTop + 29;
  for (const Field& f : fields) {
    NewStatic(f.label, this, Units(392, y + 3, 22, 8));
    auto* edit = Placed(new QLineEdit(this), f.name, Units(416, y, 51, 12));
    if (f.digitsOnly) edit->setValidator(new QRegularExpressionValidator(digits, edit));
    BindEdit(f.control, edit);
    // A field the chosen method does not use is greyed as well.
    auto relevant = [this, edit, &control = f.control, usedBy = f.usedBy] {
      const bool used = std::find(usedBy.begin(), usedBy.end(), panel_.pttMethod.CurSel()) != usedBy.end();
      edit->setEnabled(control.Enabled() && used);
    };
    relevant();
    connect(&panel_.pttMethod, &Control::changed, edit, relevant);
    connect(&f.control, &Control::changed, edit, relevant);
    y += 17;
  }
  // Beside the peak meter, which reads after it: set while watching the transmitter's ALC.
  NewStatic("Drive", this, Units(392, y + 3, 22, 8));
  auto* drive = Placed(new QDoubleSpinBox(this), "drive", Units(416, y, 51, 12));
  drive->setRange(kMinDriveDb, 0.0);
  drive->setSingleStep(0.5);
  drive->setDecimals(1);
  drive->setSuffix(" dB");
  drive->setToolTip("The mix's level into the transmitter, 0 down to -40 dB");
  BindDecibels(panel_.drive, drive);
}

void CTarnvikDlg::ShowIcon(int c) { icons_[c]->setPixmap(StatusIconPixmap(panel_.StatusIcon(c))); }

void CTarnvikDlg::ShowPlanRows() {
  for (int c = 0; c < Panel::kChannels; ++c) {
    const bool own = plan_.Line(c).has_value();
    planRows_[c]->setText(PlanRowText(plan_.Shown(c)));
    planRows_[c]->setToolTip(PlanRowToolTip(c, plan_.Shown(c), own, plan_.Running()));
    // A channel that follows Freq and Shift looks it.
    QFont font = planRows_[c]->font();
    font.setItalic(!own);
    planRows_[c]->setFont(font);
  }
}

void CTarnvikDlg::OpenPlanEditor(int c) {
  if (!planEditor_) planEditor_ = new ChannelPlanDialog(plan_, commands_, this);
  planEditor_->ShowChannel(c);
}

void CTarnvikDlg::ShowAbout() {
  AboutBox box(QCoreApplication::applicationVersion(), this);
  box.exec();
}

void CTarnvikDlg::reject() {
  if (commands_.CanClose()) QDialog::reject();
}

void CTarnvikDlg::closeEvent(QCloseEvent* event) {
  if (!commands_.CanClose()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void CTarnvikDlg::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction("About Tarnvik...", this, &CTarnvikDlg::ShowAbout);
  menu.exec(event->globalPos());
}

}  // namespace tarnvik
