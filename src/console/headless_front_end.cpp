/*
 * Runs a station inside the Qt event loop until a signal, the duration timer or an ended engine
 * finishes it. All three paths meet in the stop lambda, which stops the station and then makes
 * exec return. The signal handler itself only writes a byte, and a notifier on the other end of
 * the socket pair calls stop from the loop.
 */
#include "console/headless_front_end.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTime>
#include <QTimer>
#include <csignal>
#include <cstdio>

#include "audio/paced_device.h"
#include "audio/portaudio_device.h"
#include "console/station.h"

namespace tarnvik {
namespace {

// SIGINT and SIGTERM reach the event loop through a socket pair.
int signalPipe[2] = {-1, -1};

// A handler may only call async-signal-safe functions: write is one, Qt and the log are not.
void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = write(signalPipe[1], &byte, 1);
}

}  // namespace

QByteArray PeakReport(int peak, std::uint64_t clippedBlocks) {
  return "Output peak " + QByteArray::number(peak) + " of 32767, " + QByteArray::number(clippedBlocks) +
         (clippedBlocks == 1 ? " block" : " blocks") + " clipped since Run";
}

int RunHeadless(const StationOptions& options) {
  // The pair stays open after the run, so another call in the same process reuses it.
  if (signalPipe[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
    std::perror("tarnvik: socketpair");
    return 1;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  // The station keeps using the panel and clock in its destructor, so both are declared first and
  // destroyed after it.
  Panel panel;
  RealClock clock;
  StationWiring wiring;
  const std::string wavPath = options.wavPath;
  wiring.output = [wavPath]() -> std::unique_ptr<WaveOut> {
    if (wavPath.empty()) return std::make_unique<PortAudioDevice>();
    return std::make_unique<PacedDevice>(wavPath);
  };
  wiring.telnetPortBase = TelnetGateway::kStationPortBase;
  wiring.messageBoxLogs = true;
  // Null until the station is built; a message before then goes to stderr alone.
  Station* stationPointer = nullptr;
  wiring.messageBox = [&stationPointer](const QString& text, bool) {
    std::fprintf(stderr, "tarnvik: %s\n", text.toLocal8Bit().constData());
    if (stationPointer) stationPointer->Log().WriteLog(text.toLatin1());
  };
  Station station(panel, clock, std::move(wiring));
  stationPointer = &station;
  station.Log().SetMirror([](const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  });
  // Initialise fills the panel fields from the options, and OnOK reads them back for the run, so
  // this order matters.
  station.Initialise(options);
  panel.enable.SetChecked(options.enable);
  station.OnOK();

  int exitCode = 0;
  auto stop = [&](int code) {
    exitCode = code;
    station.OnStop();
    QCoreApplication::exit(code);
  };
  // A signal during start-up is not lost: its byte waits in the socket until the loop runs.
  QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&] {
    char byte = 0;
    [[maybe_unused]] const auto got = read(signalPipe[0], &byte, 1);
    stop(0);
  });
  QTimer watch;  // an engine that ended itself leaves the station for a supervisor to restart
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (station.EngineEnded()) stop(1);
  });
  watch.start(200);
  // An unattended station's one sign of a mix that is too loud, or of no mix at all.
  QTimer peaks;
  QObject::connect(&peaks, &QTimer::timeout, [&] {
    const QByteArray line = QTime::currentTime().toString("hh:mm:ss ").toLatin1() +
                            PeakReport(station.Monitor().TakePeak(), station.Monitor().ClippedBlocks());
    std::fprintf(stdout, "%s\n", line.constData());
    std::fflush(stdout);
  });
  peaks.start(kPeakReportMs);
  if (options.durationSeconds > 0) {
    // Fractions of a second count: 2.5 becomes 2500 ms.
    QTimer::singleShot(static_cast<int>(options.durationSeconds * 1000), [&] { stop(0); });
  }
  const int loop = QCoreApplication::exec();
  // With the default action back, a second Ctrl-C ends the process at once while the station's
  // destructor waits for the engine.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  // For a loop that ended without stop; OnStop returns at once if a stop is already under way.
  if (station.Running()) station.OnStop();
  return exitCode != 0 ? exitCode : loop;
}

}  // namespace tarnvik
