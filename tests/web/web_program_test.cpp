// The program itself: a headless station whose Station.ini names the web console's
// address serves it, and the command line's --web overrides the file.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <signal.h>

#include <gtest/gtest.h>

namespace tarnvik {
namespace {

quint16 FreePort() {
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// The status line of GET path, or empty while nothing answers.
QByteArray StatusLine(quint16 port, const QByteArray& path) {
  QTcpSocket s;
  s.connectToHost(QHostAddress::LocalHost, port);
  if (!s.waitForConnected(1000)) return {};
  s.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  QByteArray in;
  while (s.waitForReadyRead(3000)) in += s.readAll();
  return in.left(in.indexOf("\r\n"));
}

QByteArray WaitForStatus(quint16 port, const QByteArray& path, QProcess& program) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 30000 && program.state() == QProcess::Running) {
    const QByteArray line = StatusLine(port, path);
    if (!line.isEmpty()) return line;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return {};
}

void Finish(QProcess& program) {
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  program.waitForFinished(30000);
}

TEST(WebProgram, AHeadlessStationServesTheConsoleStationIniNames) {
  QTemporaryDir dir;
  QDir(dir.path()).mkdir("Channel-1");
  const quint16 fromFile = FreePort(), fromLine = FreePort();
  ASSERT_NE(fromFile, 0);
  QFile ini(dir.filePath("Station.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[General]\nWebAddress=127.0.0.1:" + QByteArray::number(fromFile) + "\n");
  ini.close();
  struct Case {
    QStringList extra;
    quint16 port;
  } cases[] = {{{}, fromFile}, {{"--web", "127.0.0.1:" + QString::number(fromLine)}, fromLine}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.port);
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(TARNVIK_BINARY, QStringList{"--workdir", dir.path(), "--headless", "--wav", "out.wav",
                                              "--duration", "60", "--no-telnet"} + k.extra);
    ASSERT_TRUE(program.waitForStarted());
    EXPECT_EQ(WaitForStatus(k.port, "/api/session", program), "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(StatusLine(k.port, "/"), "HTTP/1.1 200 OK");
    Finish(program);
    const QByteArray out = program.readAll();
    EXPECT_TRUE(out.contains("Web console on http://127.0.0.1:" + QByteArray::number(k.port) + " (plain HTTP, this machine only"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("no users in WEBUSERS.ini yet (--web-user)"));
  }
}

}  // namespace
}  // namespace tarnvik
