#include "app/headless_front_end.h"

#include <QCoreApplication>
#include <QFile>
#include <QTime>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "app/service_notifier.h"
#include "app/station_assembly.h"
#include "app/process_signals.h"
#include "audio/portaudio_sink.h"
#include "audio/wav_file_sink.h"
#include "station/operator_log.h"

namespace tarnvik {
namespace {

// The WAV output's failure, told on the player's thread, kept for the exit and handed
// to the window thread as soon as its loop runs.
class WavFailure : public QObject {
 public:
  void Tell(const std::string& error) {
    {
      std::lock_guard lock(mutex_);
      error_ = error;
    }
    QMetaObject::invokeMethod(this, [this] { Report(); }, Qt::QueuedConnection);
  }
  // Window thread: the log line, once; true when there was a failure.
  bool Report() {
    std::string error;
    {
      std::lock_guard lock(mutex_);
      error = error_;
    }
    if (error.empty()) return false;
    if (!reported_ && log_) log_(QByteArray::fromStdString(error));
    reported_ = true;
    return true;
  }
  std::string Error() const {
    std::lock_guard lock(mutex_);
    return error_;
  }
  std::function<void(const QByteArray&)> log_;

 private:
  mutable std::mutex mutex_;
  std::string error_;
  bool reported_ = false;
};

}  // namespace

QByteArray PeakReport(int peak, std::uint64_t clippedBlocks) {
  return "Output peak " + QByteArray::number(peak) + " of 32767, " + QByteArray::number(clippedBlocks) +
         (clippedBlocks == 1 ? " block" : " blocks") + " clipped since Run";
}

int RunHeadless(const StationFiles& files, const StationOptions& options) {
  RealClock clock;
  StationWiring wiring;
  wiring.files = files;
  const std::string wavPath = options.wavPath;
  const std::string wavFile = files.Path(QString::fromStdString(wavPath)).toStdString();
  // Outlives the station, whose engine holds the device that tells it.
  WavFailure wavFailure;
  wiring.output = [wavPath, wavFile, &wavFailure]() -> std::unique_ptr<SoundSink> {
    if (wavPath.empty()) return std::make_unique<PortAudioSink>();
    return std::make_unique<WavFileSink>(wavFile, [&wavFailure](const std::string& error) { wavFailure.Tell(error); });
  };
  AssemblyWiring doors;
  doors.telnetPortBase = options.telnetPortBase;
  doors.telnetAddress = QString::fromStdString(options.telnetBind);
  if (wavPath.empty()) {
    wiring.cards = ListOutputDevices;
  } else {
    wiring.outputName = "WAV file " + QString::fromStdString(wavPath);
  }
  wiring.messageBox = [](const QString& text, bool) {
    std::fprintf(stderr, "tarnvik: %s\n", text.simplified().toLocal8Bit().constData());
  };
  StationAssembly station(clock, std::move(wiring), doors);
  wavFailure.log_ = [&station, &wavPath](const QByteArray& error) {
    station.Log().WriteLog("*Err cannot write the WAV file " + QByteArray::fromStdString(wavPath) + ": " + error +
                           " - what the station plays is not recorded");
  };
  // The journal's copy of the log. A stdout that is gone (a closed pipe) is said once on
  // stderr and written no more: each write would raise another SIGPIPE to log.
  bool stdoutGone = false;
  auto printLine = [&stdoutGone](const QByteArray& line) {
    if (stdoutGone) return;
    const bool written = std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout) ==
                             static_cast<std::size_t>(line.size()) &&
                         std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0;
    if (written) return;
    stdoutGone = true;
    std::fprintf(stderr, "tarnvik: standard output cannot be written - the log goes on in its files only\n");
  };
  station.Log().SetMirror(printLine);
  // A service manager learns when the station is up, what it does, and that its engine lives.
  ServiceNotifier notifier(station.Core());

  // A recording that failed is a failed run, whatever else went well; so is a log that
  // could not be kept on disk (its lines went to stdout all the same).
  auto finish = [&](int code) {
    if (wavFailure.Report()) {
      std::fprintf(stderr, "tarnvik: cannot write %s: %s\n", wavPath.c_str(), wavFailure.Error().c_str());
      code = code != 0 ? code : 1;
    }
    if (station.Log().FileFailed()) {
      std::fprintf(stderr, "tarnvik: the operator log could not be written in %s\n",
                   QFile::encodeName(files.Path(OperatorLog::kDirectory)).constData());
      code = code != 0 ? code : 1;
    }
    return code;
  };

  int exitCode = 0;
  bool ending = false;
  // Stop plays out what is queued; the program ends once the station has stopped.
  auto stop = [&](int code, const QByteArray& reason) {
    if (ending) return;
    ending = true;
    exitCode = code;
    notifier.Stopping();
    if (!station.Running()) {
      if (!reason.isEmpty()) station.Log().WriteLog(reason + ": the station is stopped, the program ends");
      QCoreApplication::exit(finish(code));
      return;
    }
    station.Core().Stop(reason);
  };
  // Armed before the station starts: a signal waits in the pipe until the loop runs.
  ProcessSignals processSignals({[&](const QByteArray& name) { stop(0, name); }, [&] { station.ReloadFiles(); },
                          [&](const QByteArray& name) { station.Log().WriteLog(ProcessSignals::IgnoredLine(name)); }});
  if (!processSignals.Armed()) return 1;

  station.Initialise(options);
  station.Model().SetMasterEnabled(options.enable);
  station.OnRun();
  if (!station.Running()) return 2;  // the plan was refused, with its reason on stderr

  QObject::connect(&station.Core(), &Station::stopped, [&] {
    // A Stop from the web console leaves the program waiting for the console's Run.
    if (!ending && !station.LastRunFailed() && station.Web()) {
      station.Log().WriteLog("Stopped; the web console can Run the station again");
      return;
    }
    // Stopped without being asked: the engine failed, and a supervisor restarts the station.
    if (!ending) exitCode = 1;
    ending = true;
    exitCode = finish(exitCode);
    QCoreApplication::exit(exitCode);
  });
  // An unattended station's one sign of a mix that is too loud, or of no mix at all.
  QTimer peaks;
  QObject::connect(&peaks, &QTimer::timeout, [&] {
    printLine(QTime::currentTime().toString("hh:mm:ss ").toLatin1() +
              PeakReport(station.Core().Monitor().TakePeak(), station.Core().Monitor().ClippedBlocks()));
  });
  peaks.start(kPeakReportMs);
  if (options.durationSeconds > 0) {
    QTimer::singleShot(static_cast<int>(options.durationSeconds * 1000), [&] { stop(0, {}); });
  }
  const int loop = QCoreApplication::exec();
  return exitCode != 0 ? exitCode : loop;
}

}  // namespace tarnvik
