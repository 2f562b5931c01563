// The headless station as an operator or a supervisor runs it: the real program.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "audio/wav_file.h"

namespace tarnvik {
namespace {

// Reads the program's stdout into `out` until it holds `text` or the program ends.
bool WaitForOutput(QProcess& program, QByteArray& out, const QByteArray& text) {
  for (int i = 0; i < 300 && !out.contains(text); ++i) {
    if (program.state() == QProcess::NotRunning) break;
    program.waitForReadyRead(100);
    out += program.readAllStandardOutput();
  }
  out += program.readAllStandardOutput();
  return out.contains(text);
}

// A service manager's reload is SIGHUP: the station reads its files again and goes on.
// Any other signal that would end the program is logged and ignored; SIGINT stops as
// SIGTERM does, and the Stop line names it.
TEST(Headless, SighupReadsTheFilesAgainAndOtherSignalsAreLoggedAndIgnored) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto write = [&](const QString& name, const QByteArray& text) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  };
  write("Master.lst", "$Wait=600\n");
  write("Timetable.lst", "19:00 UTC daily $Start=1\n");
  QProcess station;
  station.start(TARNVIK_BINARY, {"--headless", "--workdir", dir.path(), "--no-telnet", "--wav", "out.wav"});
  ASSERT_TRUE(station.waitForStarted());
  QByteArray out;
  ASSERT_TRUE(WaitForOutput(station, out, " > Master list starts from its first line (1 line)")) << out.toStdString();
  ASSERT_TRUE(out.contains(" > Timetable.lst: 1 lines")) << out.toStdString();

  write("Master.lst", "$Wait=600\n$Start=2\n");
  write("Timetable.lst", "19:00 UTC daily $Start=1\n19:30 UTC daily $Wrap=1\n");
  const pid_t pid = static_cast<pid_t>(station.processId());
  ::kill(pid, SIGHUP);
  ASSERT_TRUE(WaitForOutput(station, out, " > Master.lst read: 2 lines, the script starts again from its first line"))
      << out.toStdString();
  EXPECT_TRUE(out.contains(" > SIGHUP: reading the station's files again (PASSWORD.ini, BADHOST.ini and WEBUSERS.ini "
                           "are read at every use)"));
  EXPECT_TRUE(out.contains(" > Timetable.lst: 2 lines")) << out.toStdString();
  EXPECT_TRUE(out.contains(" > Timetable line 2: 19:30:00 UTC daily $Wrap=1")) << out.toStdString();
  EXPECT_TRUE(WaitForOutput(station, out, " > ChannelPlan.ini: this run keeps its plan, the next Run reads the file"));

  for (const int number : {SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGRTMIN + 1}) {
    const QByteArray name = number == SIGUSR1   ? "SIGUSR1"
                            : number == SIGUSR2 ? "SIGUSR2"
                            : number == SIGPIPE ? "SIGPIPE"
                            : number == SIGALRM ? "SIGALRM"
                                                : "SIGRTMIN+1";
    SCOPED_TRACE(name.constData());
    ::kill(pid, number);
    EXPECT_TRUE(WaitForOutput(station, out,
                              " > " + name + " ignored: SIGINT or SIGTERM stops the station, SIGHUP reads its files again"))
        << out.toStdString();
    EXPECT_EQ(station.state(), QProcess::Running);
  }
  ::kill(pid, SIGINT);
  ASSERT_TRUE(station.waitForFinished(15000));
  EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(station.exitCode(), 0) << station.readAllStandardError().toStdString();
  out += station.readAllStandardOutput();
  EXPECT_TRUE(out.contains(" > Stop: on SIGINT - 8000 Hz BPSK31, ")) << out.toStdString();
}

// A journal that goes away (stdout a pipe whose reader closed it): the SIGPIPE of the
// next line is logged once, stdout is left alone from then on, and the station goes on.
TEST(Headless, AStdoutThatGoesAwayIsSaidOnceAndTheStationGoesOn) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // stdout is a pipe of our own, closed once the station is running.
  int journal[2];
  ASSERT_EQ(::pipe(journal), 0);
  QProcess station;
  station.setChildProcessModifier([&journal] {
    ::dup2(journal[1], STDOUT_FILENO);
    ::close(journal[0]);
    ::close(journal[1]);
  });
  station.start(TARNVIK_BINARY, {"--headless", "--workdir", dir.path(), "--no-telnet", "--wav", "out.wav"});
  ASSERT_TRUE(station.waitForStarted());
  ::close(journal[1]);
  QByteArray out;
  char buffer[4096];
  for (ssize_t n = 0; !out.contains(" > Run: ") && (n = ::read(journal[0], buffer, sizeof buffer)) > 0;)
    out.append(buffer, n);
  ASSERT_TRUE(out.contains(" > Run: ")) << out.toStdString();
  ::close(journal[0]);
  auto logged = [&] {
    QByteArray all;
    const QDir log(dir.filePath("Log"));
    for (const QString& name : log.entryList(QDir::Files)) {
      QFile file(log.filePath(name));
      if (file.open(QIODevice::ReadOnly)) all += file.readAll();
    }
    return all;
  };
  const pid_t pid = static_cast<pid_t>(station.processId());
  for (int round = 1; round <= 3; ++round) {
    ::kill(pid, SIGUSR1);
    for (int i = 0; i < 400 && logged().count("> SIGUSR1 ignored") < round; ++i) station.waitForFinished(50);
    ASSERT_EQ(logged().count("> SIGUSR1 ignored"), round) << logged().toStdString();
  }
  EXPECT_EQ(logged().count("> SIGPIPE ignored"), 1) << logged().toStdString();
  EXPECT_EQ(station.state(), QProcess::Running);
  ::kill(pid, SIGTERM);
  ASSERT_TRUE(station.waitForFinished(15000));
  EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(station.exitCode(), 0);
  const QByteArray err = station.readAllStandardError();
  EXPECT_EQ(err.count("tarnvik: standard output cannot be written - the log goes on in its files only"), 1)
      << err.toStdString();
  EXPECT_TRUE(logged().contains("> Stop: on SIGTERM - "));
}

TEST(Headless, SigtermStopsTheStationPlaysOutTheQueuedAudioAndExitsZero) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcess station;
  station.start(TARNVIK_BINARY, {"--headless", "--workdir", dir.path(), "--wav", "out.wav"});
  ASSERT_TRUE(station.waitForStarted());
  // The log line of the missing master list shows the station is up; the line naming
  // the station directory comes before it.
  QByteArray first;
  const QByteArray noMaster = " > No Master.lst in the station: the master script is empty";
  for (int i = 0; i < 100 && !first.contains(noMaster); ++i) {
    station.waitForReadyRead(100);
    first += station.readAllStandardOutput();
  }
  EXPECT_TRUE(first.contains(noMaster)) << first.toStdString();
  EXPECT_LT(first.indexOf(" > Station directory "), first.indexOf(noMaster));
  EXPECT_FALSE(first.contains("*Err")) << first.toStdString();
  QThread::msleep(500);
  ::kill(static_cast<pid_t>(station.processId()), SIGTERM);
  ASSERT_TRUE(station.waitForFinished(15000));
  EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(station.exitCode(), 0) << station.readAllStandardError().toStdString();
  first += station.readAllStandardOutput();
  EXPECT_TRUE(first.contains(" > Stop: on SIGTERM - ")) << first.toStdString();
  // The engine had three blocks queued from its first moment; Stop plays them all,
  // more than the half second the station ran.
  int rate = 0;
  std::vector<std::int16_t> samples;
  std::string why;
  ASSERT_TRUE(ReadWav(dir.filePath("out.wav").toStdString(), rate, samples, &why)) << why;
  EXPECT_EQ(rate, 8000);
  EXPECT_GE(samples.size(), 3u * 8192u);
  EXPECT_EQ(samples.size() % 8192, 0u);
}

// The transmitter is never left keyed: SIGTERM plays out, then unkeys Hamlib's dummy rig.
TEST(Headless, SigtermUnkeysTheRigAfterThePlayOut) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcess station;
  station.start(TARNVIK_BINARY, {"--headless", "--workdir", dir.path(), "--wav", "out.wav", "--ptt", "hamlib:1:"});
  ASSERT_TRUE(station.waitForStarted());
  QByteArray out;
  for (int i = 0; i < 100 && !out.contains("PTT on (Hamlib rig 1)"); ++i) {
    station.waitForReadyRead(100);
    out += station.readAllStandardOutput();
  }
  ASSERT_TRUE(out.contains(" > PTT on (Hamlib rig 1)")) << out.toStdString();
  ::kill(static_cast<pid_t>(station.processId()), SIGTERM);
  ASSERT_TRUE(station.waitForFinished(15000));
  EXPECT_EQ(station.exitCode(), 0) << station.readAllStandardError().toStdString();
  out += station.readAllStandardOutput();
  EXPECT_TRUE(out.contains(" > PTT off (Hamlib rig 1)")) << out.toStdString();
  EXPECT_LT(out.indexOf("PTT on"), out.indexOf("PTT off"));
}

// The window too ends on SIGTERM as Stop and Close would, instead of dying keyed.
TEST(WindowProcess, SigtermClosesTheWindowAndExitsZero) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcess station;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  // The window lists the sound cards through PortAudio, whose ALSA plugins leak at exit.
  env.insert("LSAN_OPTIONS", QString("suppressions=%1:fast_unwind_on_malloc=0").arg(TARNVIK_PORTAUDIO_LSAN));
  station.setProcessEnvironment(env);
  station.start(TARNVIK_BINARY, {"--workdir", dir.path()});
  ASSERT_TRUE(station.waitForStarted());
  // The start-up writes the log line of the missing master list, signals armed.
  const QDir log(dir.filePath("Log"));
  for (int i = 0; i < 400 && log.entryList(QDir::Files).isEmpty(); ++i) QThread::msleep(50);
  ASSERT_FALSE(log.entryList(QDir::Files).isEmpty());
  ::kill(static_cast<pid_t>(station.processId()), SIGTERM);
  ASSERT_TRUE(station.waitForFinished(15000));
  EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(station.exitCode(), 0) << station.readAllStandardError().toStdString();
}

// The window reads its files again on SIGHUP too, and stays open.
TEST(WindowProcess, SighupReadsTheFilesAgainAndTheWindowStays) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  {
    QFile master(dir.filePath("Master.lst"));
    ASSERT_TRUE(master.open(QIODevice::WriteOnly));
    master.write("$Start=1\n$Wait=5\n");
  }
  QProcess station;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("LSAN_OPTIONS", QString("suppressions=%1:fast_unwind_on_malloc=0").arg(TARNVIK_PORTAUDIO_LSAN));
  station.setProcessEnvironment(env);
  station.start(TARNVIK_BINARY, {"--workdir", dir.path()});
  ASSERT_TRUE(station.waitForStarted());
  auto logged = [&] {
    QByteArray all;
    const QDir log(dir.filePath("Log"));
    for (const QString& name : log.entryList(QDir::Files)) {
      QFile file(log.filePath(name));
      if (file.open(QIODevice::ReadOnly)) all += file.readAll();
    }
    return all;
  };
  for (int i = 0; i < 400 && !logged().contains("> Station directory"); ++i) QThread::msleep(50);
  ASSERT_TRUE(logged().contains("> Station directory")) << logged().toStdString();
  ::kill(static_cast<pid_t>(station.processId()), SIGHUP);
  for (int i = 0; i < 400 && !logged().contains("> Channel plan read: ChannelPlan.ini, 0 lines"); ++i) QThread::msleep(50);
  const QByteArray log = logged();
  EXPECT_TRUE(log.contains("> SIGHUP: reading the station's files again")) << log.toStdString();
  EXPECT_TRUE(log.contains("> Master.lst read: 2 lines\n")) << log.toStdString();
  EXPECT_TRUE(log.contains("> Channel plan read: ChannelPlan.ini, 0 lines")) << log.toStdString();
  EXPECT_EQ(station.state(), QProcess::Running);
  ::kill(static_cast<pid_t>(station.processId()), SIGTERM);
  ASSERT_TRUE(station.waitForFinished(15000));
  EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(station.exitCode(), 0) << station.readAllStandardError().toStdString();
}

TEST(Headless, AnEngineThatEndsItselfExitsOneWithTheErrorInTheLog) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcess station;
  station.start(TARNVIK_BINARY, {"--headless", "--workdir", dir.path(), "--wav", "out.wav", "--card", "7"});
  ASSERT_TRUE(station.waitForFinished(15000));
  EXPECT_EQ(station.exitCode(), 1);
  EXPECT_TRUE(station.readAllStandardOutput().contains(" > Device ID out of range"));
  EXPECT_TRUE(station.readAllStandardError().contains("tarnvik: Device ID out of range"));
}

// The WAV file is a headless station's only output: one it cannot write is said in the
// log as it happens and on stderr, and the run exits non-zero.
TEST(Headless, AWavFileThatCannotBeWrittenIsLoggedAndFailsTheRun) {
  struct Case {
    const char* path;
    const char* error;
  };
  const Case cases[] = {
      {"/dev/full", "No space left on device"},  // a disk that fills up while on the air
      {"missing/out.wav", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.path[0] == '/' && !QFileInfo::exists(c.path)) continue;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess station;
    station.start(TARNVIK_BINARY, {"--headless", "--workdir", dir.path(), "--no-telnet", "--wav", c.path,
                                   "--rate", "44100", "--duration", "3"});
    ASSERT_TRUE(station.waitForFinished(30000));
    EXPECT_EQ(station.exitCode(), 1);
    const QString out = station.readAllStandardOutput();
    const QString line = QString(" > *Err cannot write the WAV file %1: %2 - what the station plays is not recorded")
                             .arg(c.path, c.error);
    EXPECT_EQ(out.count(line), 1) << out.toStdString();
    EXPECT_LT(out.indexOf(line), out.indexOf(" > Stop: ")) << out.toStdString();
    EXPECT_TRUE(station.readAllStandardError().contains(QString("tarnvik: cannot write %1: %2").arg(c.path, c.error).toUtf8()));
  }
}

// A station killed outright (SIGKILL, a power cut of the process) leaves a WAV file that
// reads back: its header follows the file as it grows.
TEST(Headless, AKilledStationLeavesAReadableWavFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcess station;
  station.start(TARNVIK_BINARY, {"--headless", "--workdir", dir.path(), "--no-telnet", "--wav", "out.wav"});
  ASSERT_TRUE(station.waitForStarted());
  const std::string path = dir.filePath("out.wav").toStdString();
  int rate = 0;
  std::vector<std::int16_t> samples;
  // More than a second on the air, as the file on disk says while the station runs.
  for (int i = 0; i < 300 && samples.size() < 8000; ++i) {
    station.waitForFinished(50);
    std::string why;
    ReadWav(path, rate, samples, &why);
  }
  EXPECT_GE(samples.size(), 8000u);
  ::kill(static_cast<pid_t>(station.processId()), SIGKILL);
  ASSERT_TRUE(station.waitForFinished(15000));
  EXPECT_EQ(station.exitStatus(), QProcess::CrashExit);
  std::string why;
  ASSERT_TRUE(ReadWav(path, rate, samples, &why)) << why;
  EXPECT_EQ(rate, 8000);
  EXPECT_GE(samples.size(), 8000u);
}

// A station whose log cannot be kept on disk (here its Log is a file, which no one can
// make a directory of, root included) still tells the journal every line, says the
// failure once, and ends its run with exit code 1.
TEST(Headless, ALogThatCannotBeWrittenGoesToStdoutAndFailsTheRun) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  {
    QFile log(dir.filePath("Log"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
  }
  QProcess station;
  station.start(TARNVIK_BINARY, {"--headless", "--workdir", dir.path(), "--no-telnet", "--wav", "out.wav",
                                 "--duration", "1"});
  ASSERT_TRUE(station.waitForFinished(30000));
  EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(station.exitCode(), 1);
  const QString out = station.readAllStandardOutput();
  EXPECT_EQ(out.count("Cannot open LOG file,check for LOG directory."), 1) << out.toStdString();
  EXPECT_LT(out.indexOf("Cannot open LOG file"), out.indexOf(" > Run: ")) << out.toStdString();
  EXPECT_TRUE(out.contains(" > No Master.lst in the station: the master script is empty")) << out.toStdString();
  EXPECT_LT(out.indexOf(" > Run: "), out.indexOf(" > Stop: ")) << out.toStdString();
  EXPECT_TRUE(station.readAllStandardError().contains(
      QString("tarnvik: the operator log could not be written in %1/Log").arg(dir.path()).toUtf8()));
}

// A Card name is looked up at Run: one that names no device stops the station before
// anything starts, with the devices there are.
TEST(Headless, ACardNameThatFindsNoDeviceIsRefusedWithTheList) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LSAN_OPTIONS", QString("suppressions=%1:fast_unwind_on_malloc=0").arg(TARNVIK_PORTAUDIO_LSAN));
  QProcess station;
  station.setProcessEnvironment(env);
  station.start(TARNVIK_BINARY, {"--headless", "--workdir", dir.path(), "--card", "No Such Interface"});
  ASSERT_TRUE(station.waitForFinished(15000));
  EXPECT_EQ(station.exitCode(), 2);
  const QByteArray err = station.readAllStandardError();
  EXPECT_TRUE(err.contains("tarnvik: *Err Run - Card 'No Such Interface' names no output device;")) << err.toStdString();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray kSavedSettings =
    "[General]\nCallsign=dl1abc\nRate=11025\nFreq=1500\nShift=1x0\nCard=3 USB Audio CODEC: - (hw:2,0) [ALSA]\n";

// Station.ini comes first, the command line over it for the run; a headless station
// keeps nothing, and a WAV file takes no saved Card.
TEST(SavedSettings, AHeadlessStationReadsThemUnderItsCommandLine) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  WriteFile(dir.filePath("Station.ini"), kSavedSettings);
  QProcess station;
  station.start(TARNVIK_BINARY,
                {"--headless", "--workdir", dir.path(), "--wav", "out.wav", "--duration", "0.5", "--shift", "120"});
  ASSERT_TRUE(station.waitForFinished(20000));
  const QByteArray out = station.readAllStandardOutput();
  EXPECT_EQ(station.exitCode(), 0) << station.readAllStandardError().toStdString() << out.toStdString();
  EXPECT_TRUE(out.contains(" > Run: 11025 Hz BPSK31, Freq 1500 Hz, Shift 120 Hz, drive 0.0 dB, WAV file out.wav"))
      << out.toStdString();
  EXPECT_TRUE(out.contains(" > *Err Station.ini: Shift=1x0 is not a whole number of Hz - 100 is used"))
      << out.toStdString();
  EXPECT_FALSE(out.contains("no call sign set")) << out.toStdString();
  EXPECT_EQ(ReadFile(dir.filePath("Station.ini")), kSavedSettings);
}

// A render is the same for the same arguments, whatever the station saved.
TEST(SavedSettings, ARenderNeitherReadsNorWritesThem) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  WriteFile(dir.filePath("Station.ini"), kSavedSettings);
  QProcess render;
  render.start(TARNVIK_BINARY, {"--headless", "--render", "--workdir", dir.path(), "--wav", "out.wav", "--duration", "1"});
  ASSERT_TRUE(render.waitForFinished(20000));
  EXPECT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
  EXPECT_TRUE(render.readAllStandardOutput().contains(" > Run: 8000 Hz BPSK31, Freq 1000 Hz, Shift 100 Hz"));
  EXPECT_EQ(ReadFile(dir.filePath("Station.ini")), kSavedSettings);
}

// --start is local time: the log's stamps read it as given, and a UTC timetable line
// runs at the UTC moment it names.
TEST(Render, TheStartIsLocalTime) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  WriteFile(dir.filePath("Timetable.lst"), "18:00:01 UTC daily $Cwid=1\n");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TZ", "Europe/Berlin");  // an hour ahead of UTC in December
  QProcess render;
  render.setProcessEnvironment(env);
  render.start(TARNVIK_BINARY, {"--headless", "--render", "--workdir", dir.path(), "--wav", "out.wav", "--duration",
                                "3", "--start", "2026-12-18 19:00:00"});
  ASSERT_TRUE(render.waitForFinished(20000));
  EXPECT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
  const QByteArray out = render.readAllStandardOutput();
  EXPECT_TRUE(out.startsWith("19:00:00 > ")) << out.toStdString();
  EXPECT_TRUE(out.contains("19:00:01 > Timetable line 1: $Cwid=1")) << out.toStdString();
}

// Started where there is no station, the program goes to the user's own and makes it
// from the installed example, leaving the directory it started in as it was.
TEST(StationDirectory, StartedOutsideAStationTheProgramUsesTheUsersOwn) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString started = root.filePath("somewhere"), share = root.filePath("share");
  QDir().mkpath(started);
  for (const char* file : {"Master.lst", "Channel-1/header.txt", "Channel-1/schedule.lst"})
    WriteFile(share + "/tarnvik/examples/station/" + file, ReadFile(QString(TARNVIK_EXAMPLE_STATION) + "/" + file));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_DATA_HOME", root.filePath("data"));
  env.insert("XDG_DATA_DIRS", share);
  QProcess station;
  station.setProcessEnvironment(env);
  station.setWorkingDirectory(started);
  station.start(TARNVIK_BINARY, {"--headless", "--wav", "out.wav", "--duration", "0.5", "--no-enable"});
  ASSERT_TRUE(station.waitForFinished(20000));
  EXPECT_EQ(station.exitCode(), 0) << station.readAllStandardError().toStdString();
  const QString user = root.filePath("data/tarnvik/station");
  const QByteArray out = station.readAllStandardOutput();
  EXPECT_TRUE(out.contains(" > Station directory " + user.toUtf8() + " (" + started.toUtf8() +
                           ", where the program started, has no Master.lst and no Channel-1)"))
      << out.toStdString();
  EXPECT_TRUE(out.contains(" > Made the station from the example in " + share.toUtf8() + "/tarnvik/examples/station"));
  EXPECT_TRUE(QFile::exists(user + "/Channel-1/header.txt"));
  EXPECT_TRUE(QFile::exists(user + "/Channel-16"));
  EXPECT_TRUE(QFile::exists(user + "/out.wav"));
  EXPECT_TRUE(QDir(started).isEmpty());
}

// The window keeps its settings when it closes, here on SIGTERM.
TEST(SavedSettings, TheWindowKeepsThemWhenItCloses) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcess station;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("LSAN_OPTIONS", QString("suppressions=%1:fast_unwind_on_malloc=0").arg(TARNVIK_PORTAUDIO_LSAN));
  station.setProcessEnvironment(env);
  station.start(TARNVIK_BINARY, {"--workdir", dir.path(), "--callsign", "n0call", "--freq", "1250"});
  ASSERT_TRUE(station.waitForStarted());
  const QDir log(dir.filePath("Log"));
  for (int i = 0; i < 400 && log.entryList(QDir::Files).isEmpty(); ++i) QThread::msleep(50);
  ::kill(static_cast<pid_t>(station.processId()), SIGTERM);
  ASSERT_TRUE(station.waitForFinished(15000));
  EXPECT_EQ(station.exitCode(), 0);
  const QByteArray saved = ReadFile(dir.filePath("Station.ini"));
  EXPECT_TRUE(saved.contains("Callsign=N0CALL\n")) << saved.toStdString();
  EXPECT_TRUE(saved.contains("Freq=1250\n")) << saved.toStdString();
}

// A machine without any sound output: --list-cards says so and exits 1, and a station
// stops at once saying so, with exit code 1 for a supervisor.
TEST(Headless, NoSoundOutputAtAllIsSaidSo) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("PULSE_SERVER", "unix:/nonexistent/pulse");  // no sound server either
  env.insert("PULSE_RUNTIME_PATH", "/nonexistent");
  env.insert("LSAN_OPTIONS", QString("suppressions=%1:fast_unwind_on_malloc=0").arg(TARNVIK_PORTAUDIO_LSAN));
  QProcess list;
  list.setProcessEnvironment(env);
  list.start(TARNVIK_BINARY, {"--list-cards"});
  ASSERT_TRUE(list.waitForFinished(15000));
  if (list.exitCode() == 0) GTEST_SKIP() << "this machine has a sound output of its own";
  EXPECT_EQ(list.exitCode(), 1);
  EXPECT_EQ(list.readAllStandardOutput(),
            "No sound output device found - start PulseAudio or PipeWire, or let this user open an ALSA card (the "
            "audio group); headless, --wav FILE plays into a file instead\n");

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcess station;
  station.setProcessEnvironment(env);
  station.start(TARNVIK_BINARY, {"--headless", "--workdir", dir.path()});
  ASSERT_TRUE(station.waitForFinished(15000));
  EXPECT_EQ(station.exitCode(), 1);
  EXPECT_TRUE(station.readAllStandardOutput().contains(" > No sound output device found - start PulseAudio or PipeWire"));
  EXPECT_TRUE(station.readAllStandardError().contains("tarnvik: No sound output device found - start PulseAudio"));
}

}  // namespace
}  // namespace tarnvik
