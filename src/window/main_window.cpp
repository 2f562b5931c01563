#include "window/main_window.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>
#include <functional>
#include <vector>

#include "monitor/monitor_view.h"
#include "signal/modes.h"
#include "station/operator_log.h"
#include "station/settings_description.h"
#include "station/station_model.h"
#include "window/about_box.h"
#include "window/channel_plan_dialog.h"
#include "window/status_icons.h"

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

// Runs show now and whenever signal comes from sender; the connection ends with the
// widget that shows.
template <typename Sender, typename Signal, typename Show>
void Follow(Sender* sender, Signal signal, QWidget* widget, Show show) {
  show();
  QObject::connect(sender, signal, widget, show);
}

// The help of a setting from its description, for the field that shows it.
QString SettingTip(const char* iniKey) {
  const SettingDescription* s = FindSetting(iniKey);
  if (!s) return {};
  QString tip = QString::fromStdString(s->help);
  tip[0] = tip[0].toUpper();
  tip += QString(" (default %1; %2, Station.ini %3)").arg(s->Default(), s->option ? s->option : "", s->iniKey);
  return tip;
}

// Whether the count lines shown by text(i) are the first lines of items.
template <typename Text>
bool ShowsFirstLines(const QStringList& items, int count, Text text) {
  if (count > items.size()) return false;
  for (int i = 0; i < count; ++i)
    if (text(i) != items[i]) return false;
  return true;
}

// A list box showing lines; it appends when the lines only grew, so a long status list
// is never rebuilt line by line.
void ShowLines(QListWidget* list, const QStringList& items) {
  const QSignalBlocker quiet(list);
  const int shown = list->count();
  int from = shown;
  if (ShowsFirstLines(items, shown, [list](int i) { return list->item(i)->text(); })) {
    list->addItems(items.mid(shown));
  } else {
    const int row = list->currentRow();
    list->clear();
    list->addItems(items);
    if (row >= 0 && row < list->count()) list->setCurrentRow(row);
    from = 0;
  }
  for (int i = from; i < list->count(); ++i) list->item(i)->setToolTip(list->item(i)->text());
}

void ShowItems(QComboBox* combo, const QStringList& items) {
  if (combo->count() == items.size() &&
      ShowsFirstLines(items, combo->count(), [combo](int i) { return combo->itemText(i); }))
    return;
  const QSignalBlocker quiet(combo);
  combo->clear();
  combo->addItems(items);
}

// A channel's program in its schedule box: the entries to come as the list, the file on
// the air (or else the next entry) as the text. While the operator types in it, the box
// is for the next entry and shows that.
class ProgramBox : public QObject {
 public:
  ProgramBox(ChannelProgram& program, QComboBox* combo) : QObject(combo), program_(program), combo_(combo) {
    QLineEdit* edit = combo->lineEdit();
    // The combo box takes the focus for its edit.
    combo->installEventFilter(this);
    Show();
    connect(&program, &ChannelProgram::changed, this, &ProgramBox::Show);
    connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) { program_.SetNext(text); });
    connect(combo, &QComboBox::activated, this, [this](int index) { program_.SetNext(combo_->itemText(index)); });
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) Show();
    return false;
  }

 private:
  void Show() {
    const QSignalBlocker quiet(combo_);
    ShowItems(combo_, program_.Entries());
    if (combo_->currentIndex() != -1) combo_->setCurrentIndex(-1);
    QLineEdit* edit = combo_->lineEdit();
    // Filling rewrites the edit text; the program's entry stands.
    ShowText(edit, edit->hasFocus() ? program_.Next() : program_.Shown());
    const bool onAir = !program_.OnAir().isEmpty();
    QString tip = onAir ? "On the air: " + program_.OnAir() + "\nNext: " + program_.Next() : QString();
    if (!program_.FailedEntry().isEmpty())
      tip += QString(tip.isEmpty() ? "" : "\n") + "Not sent: " + program_.FailedEntry() + " (" +
             program_.FailureReason() + ")";
    combo_->setToolTip(tip);
    QFont font = combo_->font();
    font.setBold(onAir && !edit->hasFocus());
    combo_->setFont(font);
  }

  ChannelProgram& program_;
  QComboBox* combo_;
};

QComboBox* NewCombo(QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setEditable(true);
  // The model owns the lines: typing neither adds one nor completes to one.
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setCompleter(nullptr);
  return combo;
}

// A drop-down list at least minWidth wide and wide enough for its longest line.
void FitDropDown(QComboBox* combo, int minWidth) {
  const QFontMetrics metrics(combo->view()->font());
  int widest = 0;
  for (int i = 0; i < combo->count(); ++i) widest = qMax(widest, metrics.horizontalAdvance(combo->itemText(i)));
  const int scrollBar = combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  combo->view()->setMinimumWidth(qMax(minWidth, widest + scrollBar + 2 * metrics.averageCharWidth()));
}

// A long line is never cut short: the list scrolls sideways to it, and its tip shows it
// whole.
QListWidget* NewListBox(QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list->setTextElideMode(Qt::ElideNone);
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

// A radio button the model checks: Qt's own exclusivity is off, and a click on a checked
// one must not uncheck it.
QRadioButton* NewRadio(const QString& label, QWidget* parent) {
  auto* radio = new QRadioButton(label, parent);
  radio->setAutoExclusive(false);
  return radio;
}

}  // namespace

MainWindow::MainWindow(StationModel& model, OperatorLog& log, WindowCommands& commands, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      model_(model),
      log_(log),
      commands_(commands) {
  // The title says when the station runs without its card: nothing goes on the air.
  auto showTitle = [this] {
    const QString title = kTitle;
    setWindowTitle(model_.CardAway() ? title + " - " + model_.StateText() : title);
  };
  Follow(&model_, &StationModel::cardChanged, this, showTitle);
  connect(&model_, &StationModel::phaseChanged, this, showTitle);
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
                                  {"Wed Jan 02 02:03:55 1980   wait 51 s", 126}};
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
  connect(about, &QShortcut::activated, this, &MainWindow::ShowAbout);
}

QPoint MainWindow::Units(int x, int y) const { return {qRound(x * baseX_ / 4.0), qRound(y * baseY_ / 8.0)}; }

QRect MainWindow::Units(int x, int y, int width, int height) const {
  return {Units(x, y), QSize(Units(width, height).x(), Units(width, height).y())};
}

void MainWindow::BuildTop() {
  NewStatic("CWID Callsign", this, Units(8, 5, 46, 8));
  auto* callsign = Placed(new QLineEdit(this), "callsign", Units(8, 15, 44, 12));
  callsign->setToolTip(SettingTip("Callsign"));
  auto showCallsign = [this, callsign] {
    ShowText(callsign, model_.Callsign());
    callsign->setReadOnly(!model_.Stopped());
  };
  Follow(&model_, &StationModel::settingsChanged, callsign, showCallsign);
  connect(&model_, &StationModel::phaseChanged, callsign, showCallsign);
  connect(callsign, &QLineEdit::textEdited, this, [this, callsign](const QString& text) {
    ShowText(callsign, text.toUpper());
    model_.SetCallsign(text);
  });

  // Run, Stop and the clock sit close to the call sign, to leave the mode group room.
  auto* run = Placed(new QPushButton("Run", this), "run", Units(61, 10, 50, 18));
  run->setDefault(true);
  connect(run, &QPushButton::clicked, this, [this] { commands_.OnRun(); });
  auto* stop = Placed(new QPushButton("Stop", this), "stop", Units(61, 31, 50, 17));
  connect(stop, &QPushButton::clicked, this, [this] { commands_.OnStop(); });
  auto showButtons = [this, run, stop] {
    run->setEnabled(model_.Stopped());
    stop->setEnabled(model_.RunPhase() == StationModel::Phase::kRunning);
  };
  Follow(&model_, &StationModel::phaseChanged, this, showButtons);

  auto* clock = Placed(new QLineEdit(this), "clock", Units(117, 12, 130, 12));
  clock->setFrame(false);
  clock->setFocusPolicy(Qt::ClickFocus);
  clock->setReadOnly(true);
  QPalette flat = clock->palette();
  flat.setColor(QPalette::Base, flat.color(QPalette::Window));
  clock->setPalette(flat);
  Follow(&model_, &StationModel::clockChanged, clock, [this, clock] { ShowText(clock, model_.ClockText()); });

  auto* txOn = Placed(new QLabel("T\nX\n\nO\nN", this), "txOnLabel", Units(24, 29, 8, 32));
  txOn->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  txOn->setFont(FontForLines(txOn->font(), 5, txOn->height()));

  NewStatic("Individual Channel Schedules and Control", this, Units(93, 51, 132, 8));
}

void MainWindow::BuildMode() {
  // Two columns in table order, BPSK left and QPSK right by rate, then CW: seven modes in
  // the height that held four.
  Placed(new QGroupBox("Mode", this), "modeGroup", Units(251, 2, 96, 55));
  const auto modes = Modes();
  int i = 0;
  auto place = [&] {
    const QRect r = Units(257 + 44 * (i % 2), 14 + 10 * (i / 2), 43, 10);
    ++i;
    return r;
  };
  for (const ModeRow& mode : modes) {
    auto* radio = Placed(NewRadio(mode.name, this), mode.option, place());
    radio->setToolTip(SettingTip("Mode"));
    const int code = mode.code;
    auto show = [this, radio, code] {
      radio->setChecked(model_.Settings().operatorMode == code);
      radio->setEnabled(model_.Stopped());
    };
    Follow(&model_, &StationModel::settingsChanged, radio, show);
    connect(&model_, &StationModel::phaseChanged, radio, show);
    connect(radio, &QRadioButton::clicked, this, [this, code, show] {
      commands_.OnModeClicked(code);
      show();  // the model has the last word
    });
  }
}

void MainWindow::BuildFrequency() {
  Placed(new QGroupBox("Frequency Control", this), "frequencyGroup", Units(350, 3, 70, 54));
  const QRegularExpression digits("[0-9]*");
  auto addField = [&](const char* label, const char* name, int y, int labelWidth, std::function<QString()> text,
                      std::function<void(const QString&)> set) {
    NewStatic(label, this, Units(356, y + 3, labelWidth, 8));
    auto* edit = Placed(new QLineEdit(this), name, Units(375, y, 40, 12));
    edit->setValidator(new QRegularExpressionValidator(digits, edit));
    edit->setToolTip(SettingTip(label));
    auto show = [this, edit, text] {
      ShowText(edit, text());
      edit->setReadOnly(!model_.Stopped());
    };
    Follow(&model_, &StationModel::settingsChanged, edit, show);
    connect(&model_, &StationModel::phaseChanged, edit, show);
    connect(edit, &QLineEdit::textEdited, this, set);
  };
  addField("Freq", "freq", 12, 19, [this] { return model_.FreqText(); },
           [this](const QString& text) { model_.SetFreqText(text); });
  addField("Shift", "shift", 26, 16, [this] { return model_.ShiftText(); },
           [this](const QString& text) { model_.SetShiftText(text); });
  NewStatic("Card", this, Units(356, 43, 16, 8));
  auto* card = Placed(NewCombo(this), "card", Units(376, 40, 40, 12));
  card->setToolTip(SettingTip("Card"));
  const int minWidth = Units(0, 0, 68, 0).width();
  Follow(&model_, &StationModel::settingsChanged, card, [this, card, minWidth] {
    const QSignalBlocker quiet(card);
    const bool changed = card->count() != model_.Cards().size();
    ShowItems(card, model_.Cards());
    if (changed || card->currentIndex() >= 0) card->setCurrentIndex(model_.Cards().indexOf(model_.CardText()));
    // Filling and selecting rewrite the edit text; the model's text stands.
    ShowText(card->lineEdit(), model_.CardText());
    card->setEnabled(!model_.CardInUse());
    FitDropDown(card, minWidth);
  });
  connect(card->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) { model_.SetCardText(text); });
  connect(card, &QComboBox::activated, this, [this, card](int index) { model_.SetCardText(card->itemText(index)); });
}

void MainWindow::BuildSampleRate() {
  Placed(new QGroupBox("Sample Rate", this), "rateGroup", Units(423, 2, 50, 55));
  static constexpr int kY[4] = {10, 20, 31, 42};
  static constexpr int kWidth[4] = {32, 36, 36, 36};
  for (int r = 0; r < 4; ++r) {
    const int rate = StationModel::kSampleRates[r];
    const QString text = QString::number(rate);
    auto* radio = Placed(NewRadio(text, this), "rate" + text, Units(429, kY[r], kWidth[r], 10));
    radio->setToolTip(SettingTip("Rate"));
    auto show = [this, radio, rate] {
      radio->setChecked(model_.Settings().sampleRate == rate);
      radio->setEnabled(model_.Stopped());
    };
    Follow(&model_, &StationModel::settingsChanged, radio, show);
    connect(&model_, &StationModel::phaseChanged, radio, show);
    connect(radio, &QRadioButton::clicked, this, [this, rate, show] {
      commands_.OnSampleRateClicked(rate);
      show();
    });
  }
}

void MainWindow::BuildMaster() {
  NewStatic("Master Command Controller", this, Units(290, 61, 87, 8));
  // The caption says what the box does; its check says whether it does it now.
  auto* enable = Placed(NewLeftTextBox("Enable", this), "enable", Units(377, 60, 38, 10));
  enable->setToolTip("Runs the master list and the timetable, one line a second, while the station runs");
  Follow(&model_, &StationModel::masterEnabledChanged, enable,
         [this, enable] { enable->setChecked(model_.MasterEnabled()); });
  connect(enable, &QCheckBox::clicked, this, [this](bool checked) { model_.SetMasterEnabled(checked); });

  commandCombo_ = Placed(NewCombo(this), "commandCombo", Units(290, 88, 183, 12));
  for (const char* line : kExampleCommands) commandCombo_->addItem(line);
  commandCombo_->setCurrentIndex(-1);
  FitDropDown(commandCombo_, Units(0, 0, 210, 0).width());

  masterList_ = Placed(NewListBox(this), "masterList", Units(290, 104, 183, 77));
  Follow(&model_.Master(), &MasterScript::changed, masterList_, [this] { ShowMaster(); });
  connect(masterList_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { commandCombo_->setEditText(item->text()); });

  struct Button {
    const char* name;
    const char* label;
    int x;
    std::function<void()> action;
  };
  const Button buttons[5] = {
      {"add", "Add", 290,
       [this] { model_.Master().Insert(masterList_->currentRow(), commandCombo_->currentText().left(255)); }},
      {"delete", "Delete", 327,
       [this] {
         if (masterList_->currentRow() >= 0) model_.Master().Remove(masterList_->currentRow());
       }},
      {"reload", "Reload", 364, [this] { commands_.OnReload(); }},
      {"clear", "Clear", 401, [this] { model_.Master().Clear(); }},
      {"save", "Save", 438, [this] { commands_.OnSave(); }},
  };
  for (const Button& b : buttons) {
    auto* button = Placed(new QPushButton(b.label, this), b.name, Units(b.x, 72, 35, 14));
    connect(button, &QPushButton::clicked, this, b.action);
  }

  NewStatic("Schedule and Transmission Status", this, Units(323, 187, 110, 8));
  auto* status = Placed(NewListBox(this), "statusList", Units(290, 198, 183, 89));
  Follow(&log_, &OperatorLog::recentChanged, status, [this, status] {
    ShowLines(status, log_.Recent());
    // The newest line is selected, but for the note that the day's file is missing.
    if (status->count() > 0 && status->item(status->count() - 1)->text() != OperatorLog::kCannotOpenText) {
      status->setCurrentRow(status->count() - 1);
      status->scrollToItem(status->item(status->count() - 1));
    }
  });
}

void MainWindow::ShowMaster() {
  const QSignalBlocker quiet(masterList_);
  const QStringList view = model_.Master().View();
  const int row = masterList_->currentRow();
  if (masterList_->count() != view.size() ||
      !ShowsFirstLines(view, masterList_->count(), [this](int i) { return masterList_->item(i)->text(); })) {
    masterList_->clear();
    masterList_->addItems(view);
  }
  masterList_->setCurrentRow(row < masterList_->count() ? row : -1);
}

void MainWindow::BuildChannels() {
  for (int c = 0; c < kChannelCount; ++c) {
    const int y = 63 + 14 * c;
    const QString number = QString::number(c + 1);
    auto* box =
        Placed(NewLeftTextBox(number, this), "txOn" + number, c < 9 ? Units(11, y, 20, 10) : Units(7, y, 24, 10));
    auto showBox = [this, box, c] {
      box->setChecked(model_.TxOn(c));
      box->setEnabled(model_.RunPhase() != StationModel::Phase::kStopping);
    };
    showBox();
    connect(&model_, &StationModel::channelChanged, box, [showBox, c](int changed) {
      if (changed == c) showBox();
    });
    connect(&model_, &StationModel::phaseChanged, box, showBox);
    connect(box, &QCheckBox::clicked, this, [this, c, showBox](bool checked) {
      commands_.OnTxOnClicked(c, checked);
      showBox();
    });

    // Icons keep their own size: the transparent lower half lies over the next row.
    icons_[c] = Placed(new QLabel(this), "icon" + number,
                       QRect(Units(c == 0 ? 61 : 62, y + 1), StatusIconPixmap(STATUS_OFF).size()));
    icons_[c]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ShowIcon(c);

    // Narrower than the schedules once were, to leave the channel's plan room beside it.
    auto* schedule = Placed(NewCombo(this), "schedule" + number, Units(87, y - 1, 108, 12));
    new ProgramBox(model_.Program(c), schedule);

    planRows_[c] = Placed(new QPushButton(this), "plan" + number, Units(197, y - 1, 90, 12));
    planRows_[c]->setFlat(true);
    planRows_[c]->setStyleSheet("text-align: left; padding-left: 3px;");
    // Enter stays with Run.
    planRows_[c]->setAutoDefault(false);
    planRows_[c]->setFocusPolicy(Qt::TabFocus);
    planRows_[c]->setCursor(Qt::PointingHandCursor);
    connect(planRows_[c], &QPushButton::clicked, this, [this, c] { OpenPlanEditor(c); });
  }
  ShowPlanRows();
  connect(&model_.Plan(), &ChannelPlanModel::changed, this, &MainWindow::ShowPlanRows);
  // An icon reaches into the next row: the rows below are drawn again over it.
  connect(&model_, &StationModel::statusChanged, this, [this](int changed) {
    for (int c = std::max(changed, 0); c < kChannelCount; ++c) {
      ShowIcon(c);
      icons_[c]->repaint();
    }
  });
}

void MainWindow::BuildMonitor() {
  monitor_ = Placed(new MonitorView(this), "monitor", Units(8, kMonitorTop, 372, kMonitorHeight));
}

void MainWindow::BuildPtt() {
  Placed(new QGroupBox("PTT", this), "pttGroup", Units(386, kMonitorTop - 2, 87, kMonitorHeight + 2));
  NewStatic("Key", this, Units(392, kMonitorTop + 14, 22, 8));
  auto* method = Placed(new QComboBox(this), "pttMethod", Units(416, kMonitorTop + 11, 51, 12));
  for (const char* m : PttFields::kMethods) method->addItem(m);
  method->setToolTip(SettingTip("PTT"));
  auto showMethod = [this, method] {
    const QSignalBlocker quiet(method);
    method->setCurrentIndex(model_.Ptt().method);
    method->setEnabled(model_.Stopped());
  };
  Follow(&model_, &StationModel::settingsChanged, method, showMethod);
  connect(&model_, &StationModel::phaseChanged, method, showMethod);
  connect(method, &QComboBox::activated, this, [this](int index) {
    PttFields ptt = model_.Ptt();
    ptt.method = index;
    model_.SetPtt(ptt);
  });

  const QRegularExpression digits("[0-9]*");
  struct Field {
    const char* name;
    const char* label;
    QString PttFields::*field;
    bool digitsOnly;
    // The methods (index into PttFields::kMethods) that use the field.
    std::vector<int> usedBy;
  };
  const Field fields[3] = {{"pttRig", "Rig", &PttFields::rig, true, {2}},
                           {"pttPort", "Port", &PttFields::port, false, {2, 3, 4}},
                           {"pttBaud", "Baud", &PttFields::baud, true, {2}}};
  int y = kMonitorTop + 29;
  for (const Field& f : fields) {
    NewStatic(f.label, this, Units(392, y + 3, 22, 8));
    auto* edit = Placed(new QLineEdit(this), f.name, Units(416, y, 51, 12));
    if (f.digitsOnly) edit->setValidator(new QRegularExpressionValidator(digits, edit));
    edit->setToolTip(SettingTip("PTT"));
    // A field the chosen method does not use is greyed as well.
    auto show = [this, edit, field = f.field, usedBy = f.usedBy] {
      ShowText(edit, model_.Ptt().*field);
      const bool used = std::find(usedBy.begin(), usedBy.end(), model_.Ptt().method) != usedBy.end();
      edit->setEnabled(model_.Stopped() && used);
    };
    Follow(&model_, &StationModel::settingsChanged, edit, show);
    connect(&model_, &StationModel::phaseChanged, edit, show);
    connect(edit, &QLineEdit::textEdited, this, [this, field = f.field](const QString& text) {
      PttFields ptt = model_.Ptt();
      ptt.*field = text;
      model_.SetPtt(ptt);
    });
    y += 17;
  }
  // Beside the peak meter, which reads after it: set while watching the transmitter's ALC.
  NewStatic("Drive", this, Units(392, y + 3, 22, 8));
  auto* drive = Placed(new QDoubleSpinBox(this), "drive", Units(416, y, 51, 12));
  const SettingDescription* described = FindSetting("Drive");
  drive->setRange(described ? described->low : kMinDriveDb, described ? described->high : 0.0);
  drive->setSingleStep(0.5);
  drive->setDecimals(1);
  drive->setSuffix(" dB");
  drive->setToolTip(SettingTip("Drive"));
  Follow(&model_, &StationModel::settingsChanged, drive, [this, drive] {
    const QSignalBlocker quiet(drive);
    drive->setValue(model_.Settings().driveDb);
  });
  connect(drive, &QDoubleSpinBox::valueChanged, this, [this](double value) { model_.SetDrive(value); });
}

void MainWindow::ShowIcon(int c) { icons_[c]->setPixmap(StatusIconPixmap(model_.Status(c))); }

void MainWindow::ShowPlanRows() {
  const ChannelPlanModel& plan = model_.Plan();
  for (int c = 0; c < kChannelCount; ++c) {
    const bool own = plan.Line(c).has_value();
    planRows_[c]->setText(PlanRowText(plan.Shown(c)));
    planRows_[c]->setToolTip(PlanRowToolTip(c, plan.Shown(c), own, plan.Running()));
    // A channel that follows Freq and Shift looks it.
    QFont font = planRows_[c]->font();
    font.setItalic(!own);
    planRows_[c]->setFont(font);
  }
}

void MainWindow::OpenPlanEditor(int c) {
  if (!planEditor_) planEditor_ = new ChannelPlanDialog(model_.Plan(), commands_, this);
  planEditor_->ShowChannel(c);
}

void MainWindow::ShowAbout() {
  AboutBox box(QCoreApplication::applicationVersion(), this);
  box.exec();
}

void MainWindow::AskToClose() {
  if (closeBox_) return;  // asked already
  const bool stopped = commands_.CanClose();
  // Shown and left: a box that ran its own event loop would let the station go on under it.
  closeBox_ = stopped ? new QMessageBox(QMessageBox::Question, "Tarnvik", kQuitQuestion,
                                        QMessageBox::Yes | QMessageBox::No, this)
                      : new QMessageBox(QMessageBox::Information, "Tarnvik", kRunningText, QMessageBox::Ok, this);
  closeBox_->setAttribute(Qt::WA_DeleteOnClose);
  if (stopped) {
    closeBox_->setDefaultButton(QMessageBox::No);
    connect(closeBox_, &QMessageBox::finished, this, [this](int result) {
      if (result != QMessageBox::Yes || !commands_.CanClose()) return;
      closing_ = true;
      done(0);
    });
  }
  closeBox_->open();
}

void MainWindow::reject() { AskToClose(); }

void MainWindow::closeEvent(QCloseEvent* event) {
  if (closing_) {
    QDialog::closeEvent(event);
    return;
  }
  event->ignore();
  AskToClose();
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction("About Tarnvik...", this, &MainWindow::ShowAbout);
  menu.exec(event->globalPos());
}

}  // namespace tarnvik
