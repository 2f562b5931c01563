// The first start of a station made from the example, as the desktop and the service
// make one: the real program, with the repository's example as the installed one.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cctype>

namespace tarnvik {
namespace {

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The code lines of a PASSWORD.ini: those that begin with a letter.
QList<QByteArray> CodeLines(const QByteArray& text) {
  QList<QByteArray> lines;
  for (const QByteArray& line : text.split('\n'))
    if (!line.isEmpty() && std::isalpha(static_cast<unsigned char>(line[0]))) lines << line;
  return lines;
}

struct Share {
  Share() {
    QDir().mkpath(root.filePath("share/tarnvik/examples"));
    QFile::link(TARNVIK_EXAMPLE_STATION, root.filePath("share/tarnvik/examples/station"));
    env.insert("XDG_DATA_DIRS", root.filePath("share"));
    env.insert("XDG_DATA_HOME", root.filePath("data"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LSAN_OPTIONS", QString("suppressions=%1:fast_unwind_on_malloc=0").arg(TARNVIK_PORTAUDIO_LSAN));
  }
  QTemporaryDir root;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

// Headless, as the service starts in its empty state directory: the codes are new, on
// stdout once with the file's path; the log, which others may read, names the file and
// holds no code; the next start keeps them unsaid.
TEST(FirstStart, TheServicesNewStationGetsCodesOfItsOwnShownOnce) {
  Share share;
  const QString station = share.root.filePath("state");
  QDir().mkpath(station);
  auto start = [&](QByteArray& out) {
    QProcess program;
    program.setProcessEnvironment(share.env);
    program.start(TARNVIK_BINARY, {"--headless", "--workdir", station, "--wav", "out.wav", "--duration", "0.5",
                                   "--no-enable", "--no-telnet"});
    if (!program.waitForFinished(20000)) return -1;
    out = program.readAllStandardOutput();
    return program.exitCode();
  };
  QByteArray out;
  ASSERT_NE(start(out), -1);
  const QString password = station + "/PASSWORD.ini";
  const QList<QByteArray> codes = CodeLines(ReadFile(password));
  ASSERT_EQ(codes.size(), 3);
  const QByteArray heading = "Fresh telnet codes for this station in " + password.toUtf8() + " (shown this once):";
  EXPECT_EQ(out.count(heading), 1) << out.toStdString();
  const QByteArray log = ReadFile(station + "/Log/" + QDir(station + "/Log").entryList(QDir::Files).value(0));
  EXPECT_EQ(log.count(" > Fresh telnet codes for this station in " + password.toUtf8() +
                      " (shown once on stdout, not kept in the log)\n"),
            1)
      << log.toStdString();
  for (const QByteArray& line : codes) {
    EXPECT_FALSE(line.startsWith("Placeholder")) << line.toStdString();
    EXPECT_EQ(out.count("\n  " + line + "\n"), 1) << out.toStdString();
    const QByteArray code = line.trimmed().split(' ').value(0);
    ASSERT_EQ(code.size(), 16);
    EXPECT_FALSE(log.contains(code)) << log.toStdString();
    EXPECT_EQ(out.count(code), 1) << out.toStdString();
  }

  QByteArray again;
  ASSERT_NE(start(again), -1);
  EXPECT_FALSE(again.contains("Fresh telnet codes")) << again.toStdString();
  EXPECT_EQ(CodeLines(ReadFile(password)), codes);
}

// The desktop's start makes the user's own station; the window does not mirror the log,
// so the codes go to stdout by themselves.
TEST(FirstStart, TheWindowsNewStationSaysItsCodesOnStdout) {
  Share share;
  QProcess program;
  program.setProcessEnvironment(share.env);
  program.setWorkingDirectory(share.root.path());
  program.start(TARNVIK_BINARY, {});
  ASSERT_TRUE(program.waitForStarted());
  const QString station = share.root.filePath("data/tarnvik/station");
  const QDir log(station + "/Log");
  for (int i = 0; i < 400 && log.entryList(QDir::Files).isEmpty(); ++i) QThread::msleep(50);
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(15000));
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  const QByteArray out = program.readAllStandardOutput();
  const QByteArray password = station.toUtf8() + "/PASSWORD.ini";
  QByteArray expected = "Fresh telnet codes for this station in " + password + " (shown this once):\n";
  for (const QByteArray& line : CodeLines(ReadFile(password))) expected += "  " + line + "\n";
  EXPECT_EQ(out, expected);
  const QByteArray logText = ReadFile(log.filePath(log.entryList(QDir::Files).value(0)));
  EXPECT_TRUE(logText.contains(" > Fresh telnet codes for this station in " + password + " (shown once on stdout"));
  for (const QByteArray& line : CodeLines(ReadFile(password)))
    EXPECT_FALSE(logText.contains(line.trimmed().split(' ').value(0))) << logText.toStdString();
}

}  // namespace
}  // namespace tarnvik
