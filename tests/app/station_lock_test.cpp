// One program per station: real programs of the build on one station directory, the
// first one headless, the second in each of the forms that run a station.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <map>

namespace tarnvik {
namespace {

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file under the directory with its bytes: what a second program must not change.
std::map<QString, QByteArray> Contents(const QString& dir) {
  std::map<QString, QByteArray> files;
  QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // The first program's recording grows as it plays.
    if (!path.endsWith(".wav")) files[path] = ReadFile(path);
  }
  return files;
}

QProcessEnvironment Environment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("LSAN_OPTIONS", QString("suppressions=%1:fast_unwind_on_malloc=0").arg(TARNVIK_PORTAUDIO_LSAN));
  return env;
}

// Starts a headless station on dir and waits until it runs.
bool StartStation(QProcess& station, const QString& dir, QByteArray& out, const QStringList& more = {}) {
  station.setProcessEnvironment(Environment());
  station.start(TARNVIK_BINARY, QStringList{"--headless", "--workdir", dir, "--wav", "out.wav", "--no-telnet"} + more);
  if (!station.waitForStarted()) return false;
  for (int i = 0; i < 300 && !out.contains(" > Run: "); ++i) {
    station.waitForReadyRead(100);
    out += station.readAllStandardOutput();
  }
  return out.contains(" > Run: ");
}

TEST(StationLock, ASecondProgramOnTheStationExitsOneAndTouchesNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A station of the operator's, with saved settings a window would write back.
  QDir().mkpath(dir.filePath("Channel-1"));
  {
    QFile ini(dir.filePath("Station.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[General]\nCallsign=N0CALL\n");
  }
  QProcess first;
  QByteArray firstOut;
  ASSERT_TRUE(StartStation(first, dir.path(), firstOut)) << firstOut.toStdString();
  const QByteArray expected =
      "tarnvik: Station " + dir.path().toUtf8() + " is in use by process " + QByteArray::number(first.processId()) + "\n";
  const std::map<QString, QByteArray> before = Contents(dir.path());
  ASSERT_TRUE(before.count(dir.filePath("Station.ini")));

  struct Case {
    const char* what;
    QStringList args;
    bool inStation;  // started in the station directory, without --workdir
  };
  const Case cases[] = {
      {"headless", {"--headless", "--workdir", dir.path(), "--wav", "second.wav", "--no-telnet"}, false},
      {"the window", {"--workdir", dir.path(), "--callsign", "dl1abc"}, false},
      {"a render", {"--headless", "--render", "--workdir", dir.path(), "--wav", "r.wav", "--duration", "1"}, false},
      {"started in the station", {"--headless", "--wav", "second.wav", "--no-telnet"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QProcess second;
    second.setProcessEnvironment(Environment());
    if (c.inStation) second.setWorkingDirectory(dir.path());
    second.start(TARNVIK_BINARY, c.args);
    // At once: a second program that went on would run until killed.
    if (!second.waitForFinished(15000)) {
      second.kill();
      second.waitForFinished();
      FAIL() << "the second program ran on";
    }
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(second.readAllStandardError(), expected);
    EXPECT_EQ(second.readAllStandardOutput(), "");
    // No log line in the first one's Log, no Station.ini written, no file made.
    EXPECT_EQ(Contents(dir.path()), before);
  }
  EXPECT_EQ(first.state(), QProcess::Running);

  // A program that is killed leaves no lock behind: the kernel lets go of it.
  ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
  ASSERT_TRUE(first.waitForFinished(15000));
  QProcess third;
  QByteArray thirdOut;
  ASSERT_TRUE(StartStation(third, dir.path(), thirdOut, {"--duration", "1"}))
      << thirdOut.toStdString() << third.readAllStandardError().toStdString();
  EXPECT_EQ(ReadFile(dir.filePath("tarnvik.lock")), QByteArray::number(third.processId()) + "\n");
  ASSERT_TRUE(third.waitForFinished(15000));
  EXPECT_EQ(third.exitCode(), 0) << third.readAllStandardError().toStdString();
}

}  // namespace
}  // namespace tarnvik
