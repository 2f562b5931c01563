#include "app/window_front_end.h"

#include <QApplication>
#include <QMessageBox>

#include "app/station_assembly.h"
#include "app/process_signals.h"
#include "audio/portaudio_sink.h"
#include "window/main_window.h"
#include "window/monitor_feed.h"

namespace tarnvik {

int RunWindow(const StationFiles& files, const StationOptions& options) {
  // SIGINT or SIGTERM (a logout, a service manager) ends the program as Stop and Close
  // would: the audio plays out and the transmitter is never left keyed; SIGHUP reads the
  // station's files again. Armed before the station starts, so no moment of the program
  // dies to a signal.
  StationAssembly* running = nullptr;
  QDialog* shown = nullptr;
  bool ending = false;
  ProcessSignals processSignals({[&](const QByteArray& name) {
                            ending = true;
                            if (running && running->Running()) {
                              running->Core().Stop(name);  // the window closes once the station has stopped
                            } else if (shown) {
                              shown->done(0);
                            }
                          },
                          [&] {
                            if (running) running->ReloadFiles();
                          },
                          [&](const QByteArray& name) {
                            if (running) running->Log().WriteLog(ProcessSignals::IgnoredLine(name));
                          }});
  RealClock clock;
  StationWiring wiring;
  wiring.files = files;
  wiring.output = [] { return std::make_unique<PortAudioSink>(); };
  AssemblyWiring doors;
  doors.telnetPortBase = options.telnetPortBase;
  doors.telnetAddress = QString::fromStdString(options.telnetBind);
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
  wiring.keepSettings = true;
  StationAssembly station(clock, std::move(wiring), doors);
  running = &station;
  QObject::connect(&station.Core(), &Station::stopped, [&] {
    if (ending && shown) shown->done(0);
  });
  station.Initialise(options);
  MainWindow dialog(station.Model(), station.Log(), station);
  window = &dialog;
  shown = &dialog;
  MonitorFeed feed(*dialog.Monitor());
  Station& core = station.Core();
  QObject::connect(&core, &Station::runStarted, &feed, &MonitorFeed::Configure);
  QObject::connect(&core, &Station::runPlanChanged, &feed, &MonitorFeed::ShowPlan);
  QObject::connect(&core, &Station::mixBlock, &feed, &MonitorFeed::OnBlock);
  QObject::connect(&core, &Station::stopped, &feed, &MonitorFeed::Stop);
  dialog.show();
  const int result = dialog.exec();
  shown = nullptr;
  core.SaveSettings();  // as the window leaves them
  return result >= 0 ? 0 : 1;
}

}  // namespace tarnvik
