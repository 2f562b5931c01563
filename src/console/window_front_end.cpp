#include "console/window_front_end.h"

#include <QApplication>
#include <QMessageBox>

#include "audio/portaudio_sink.h"
#include "console/monitor_feed.h"
#include "console/station.h"
#include "console/station_ini.h"
#include "console/stop_signals.h"
#include "console/tarnvik_dlg.h"

namespace tarnvik {

int RunWindow(const StationOptions& options) {
  // A signal (a logout, a service manager) ends the program as Stop and Close would:
  // the audio plays out and the transmitter is never left keyed. Armed before the
  // station starts, so no moment of the program dies to a signal.
  Station* running = nullptr;
  QDialog* shown = nullptr;
  bool ending = false;
  StopSignals stopSignals([&] {
    ending = true;
    if (running && running->Running()) {
      running->OnStop();  // the window closes once the station has stopped
    } else if (shown) {
      shown->done(0);
    }
  });
  Panel panel;
  RealClock clock;
  StationWiring wiring;
  wiring.output = [] { return std::make_unique<PortAudioSink>(); };
  wiring.telnetPortBase = options.telnetPortBase;
  if (!options.telnetBind.empty()) wiring.telnetAddress = QHostAddress(QString::fromStdString(options.telnetBind));
  QWidget* window = nullptr;
  // Shown and left: a box that ran its own event loop would let the station go on
  // under the code that asked for it.
  wiring.messageBox = [&window](const QString& text, bool error) {
    auto* box = new QMessageBox(error ? QMessageBox::Critical : QMessageBox::Warning, "Tarnvik", text,
                                QMessageBox::Ok, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  };
  wiring.ask = [&window](const QString& question, std::function<void(bool)> answer) {
    auto* box = new QMessageBox(QMessageBox::Question, "Tarnvik", question, QMessageBox::Yes | QMessageBox::No, window);
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, [answer](int result) { answer(result == QMessageBox::Yes); });
    box->open();
  };
  wiring.cards = ListOutputDevices;
  wiring.settingsFile = kStationIniFile;
  Station station(panel, clock, std::move(wiring));
  running = &station;
  QObject::connect(&station, &Station::stopped, [&] {
    if (ending && shown) shown->done(0);
  });
  station.Initialise(options);
  CTarnvikDlg dialog(panel, station, station.Programs(), station.Plan());
  window = &dialog;
  shown = &dialog;
  MonitorFeed feed(*dialog.Monitor());
  QObject::connect(&station, &Station::runStarted, &feed, &MonitorFeed::Configure);
  QObject::connect(&station, &Station::runPlanChanged, &feed, &MonitorFeed::ShowPlan);
  QObject::connect(&station, &Station::mixBlock, &feed, &MonitorFeed::OnBlock);
  QObject::connect(&station, &Station::stopped, &feed, &MonitorFeed::Stop);
  dialog.show();
  const int result = dialog.exec();
  shown = nullptr;
  station.SaveSettings();  // as the window leaves them
  return result >= 0 ? 0 : 1;
}

}  // namespace tarnvik
