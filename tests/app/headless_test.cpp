// The headless station as an operator or a supervisor runs it: the real program.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "audio/wav_file.h"

namespace tarnvik {
namespace {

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
