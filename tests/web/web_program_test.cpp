// The program itself: a headless station whose Station.ini names the web console's
// address serves it, and the command line's --web overrides the file.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <signal.h>

#include <gtest/gtest.h>

namespace tarnvik {
namespace {

// Listening on port 0 makes the system choose a port. The probe closes on return, so the number is
// not reserved and should be used soon; 0 means that no port could be had.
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
  // The request does not ask for the connection to be closed, so the reading ends when the server
  // closes it or when nothing has come for 3 s.
  QByteArray in;
  while (s.waitForReadyRead(3000)) in += s.readAll();
  return in.left(in.indexOf("\r\n"));
}

QByteArray WaitForStatus(quint16 port, const QByteArray& path, QProcess& program) {
  QElapsedTimer t;
  t.start();
  // Looking at the program's state too makes a station that fails at start end the wait at once
  // instead of after 30 s.
  while (t.elapsed() < 30000 && program.state() == QProcess::Running) {
    const QByteArray line = StatusLine(port, path);
    if (!line.isEmpty()) return line;
    // Qt learns of the program's exit while it handles events; without this, state() could go on
    // saying Running.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return {};
}

// One request on its own connection; the whole answer.
QByteArray Exchange(quint16 port, const QByteArray& method, const QByteArray& path, const QByteArray& body = {},
                    const QByteArray& cookie = {}, const QByteArray& csrf = {}) {
  // An empty result means that no connection was made within a second or that nothing was
  // answered. Callers see it as a failed startsWith or a missing field.
  QTcpSocket s;
  s.connectToHost(QHostAddress::LocalHost, port);
  if (!s.waitForConnected(1000)) return {};
  // "Connection: close" lets the loop below end as soon as the server has answered and closed,
  // rather than after 3 s of silence.
  QByteArray head = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (!cookie.isEmpty()) head += "Cookie: " + cookie + "\r\n";
  if (!csrf.isEmpty()) head += "X-CSRF-Token: " + csrf + "\r\n";
  if (!body.isEmpty()) head += "Content-Type: application/json\r\n";
  head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
  s.write(head + body);
  QByteArray in;
  while (s.waitForReadyRead(3000)) in += s.readAll();
  return in;
}

QJsonObject BodyOf(const QByteArray& answer) {
  // The 4 skips the blank line's "\r\n\r\n". A body that is empty or no JSON object gives an empty
  // object, whose fields then read as "" or false.
  return QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
}

bool WaitForRunning(quint16 port, const QByteArray& cookie, bool running) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 30000) {
    // A failed request reads as running = false, so waiting for true is the proof that the station
    // answered; the calls below all wait for true.
    if (BodyOf(Exchange(port, "GET", "/api/status", {}, cookie)).value("running").toBool() == running) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  }
  return false;
}

// SIGTERM, not QProcess::kill(), which cannot be caught: the program gets to shut down by itself,
// and the tests can then read its last output and its exit code.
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
  // Both runs share the directory and its Station.ini. The first has no option and must use the
  // file's port; in the second the file still names that port, but the one on the command line
  // must win.
  struct Case {
    QStringList extra;
    quint16 port;
  } cases[] = {{{}, fromFile}, {{"--web", "127.0.0.1:" + QString::number(fromLine)}, fromLine}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.port);
    QProcess program;
    // Standard output and error come as one stream, so the checks below need not know which of
    // them a message goes to.
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(TARNVIK_BINARY, QStringList{"--workdir", dir.path(), "--headless", "--wav", "out.wav",
                                              "--duration", "60", "--no-telnet"} + k.extra);
    ASSERT_TRUE(program.waitForStarted());
    // 401 is the answer wanted: no cookie was sent, so it shows both that the API is up and that
    // it asks for a session. Once this has come, a single try is enough for the page.
    EXPECT_EQ(WaitForStatus(k.port, "/api/session", program), "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(StatusLine(k.port, "/"), "HTTP/1.1 200 OK");
    Finish(program);
    // Read after the program has ended, so that the output is complete.
    const QByteArray out = program.readAll();
    EXPECT_TRUE(out.contains("Web console on http://127.0.0.1:" + QByteArray::number(k.port) + " (plain HTTP, this machine only"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("no users in WEBUSERS.ini yet (--web-user)"));
  }
}

// Without the web console, --metrics (or Station.ini's MetricsAddress) serves the
// station's figures on a listener of their own, and nothing else there.
TEST(WebProgram, AHeadlessStationServesTheMetricsWithoutTheConsole) {
  QTemporaryDir dir;
  QDir(dir.path()).mkdir("Channel-1");
  const quint16 fromFile = FreePort(), fromLine = FreePort();
  ASSERT_NE(fromFile, 0);
  QFile ini(dir.filePath("Station.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[General]\nMetricsAddress=127.0.0.1:" + QByteArray::number(fromFile) + "\n");
  ini.close();
  struct Case {
    QStringList extra;
    quint16 port;
  } cases[] = {{{}, fromFile}, {{"--metrics", "127.0.0.1:" + QString::number(fromLine)}, fromLine}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.port);
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(TARNVIK_BINARY, QStringList{"--workdir", dir.path(), "--headless", "--wav", "out.wav",
                                              "--duration", "60", "--no-telnet"} + k.extra);
    ASSERT_TRUE(program.waitForStarted());
    EXPECT_EQ(WaitForStatus(k.port, "/metrics", program), "HTTP/1.1 200 OK");
    QByteArray running;
    QElapsedTimer t;
    t.start();
    // The listener can answer before the engine runs, so the figure is asked for until it turns 1.
    // The line breaks on both sides make it match a whole line, not the start of a longer value
    // such as 10.
    while (t.elapsed() < 30000 && !running.contains("\ntarnvik_engine_running 1\n")) {
      running = Exchange(k.port, "GET", "/metrics");
      QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    EXPECT_TRUE(running.contains("\ntarnvik_engine_running 1\n")) << running.toStdString();
    // Channel 16 has its figure although the directory holds a folder for channel 1 alone.
    EXPECT_TRUE(running.contains("\ntarnvik_channel_on{channel=\"16\"} 0\n"));
    EXPECT_EQ(StatusLine(k.port, "/api/status"), "HTTP/1.1 404 Not Found") << "no web console there";
    Finish(program);
    const QByteArray out = program.readAll();
    EXPECT_TRUE(out.contains("Metrics on http://127.0.0.1:" + QByteArray::number(k.port) +
                             "/metrics (callers on this machine only: no --metrics-token-file)"))
        << out.toStdString();
    EXPECT_FALSE(out.contains("Web console")) << out.toStdString();
    EXPECT_EQ(program.exitCode(), 0);
  }
}

// Headless, the page is the only Run button: a Stop from it must not end the program.
TEST(WebProgram, AHeadlessStationStoppedFromTheConsoleRunsAgainFromIt) {
  QTemporaryDir dir;
  QDir(dir.path()).mkdir("Channel-1");
  QProcess user;
  // The program itself adds the user, in the same work directory the station is started in below;
  // otherwise the login would find nobody. The password goes in over standard input, and closing
  // that channel marks its end.
  user.start(TARNVIK_BINARY, {"--workdir", dir.path(), "--web-user", "op", "0xFFFFFFFF", "admin"});
  ASSERT_TRUE(user.waitForStarted());
  user.write("a long enough password\n");
  user.closeWriteChannel();
  ASSERT_TRUE(user.waitForFinished(30000));
  ASSERT_EQ(user.exitCode(), 0) << user.readAll().toStdString();

  const quint16 port = FreePort();
  QProcess program;
  program.setProcessChannelMode(QProcess::MergedChannels);
  // No --duration here: the station has to run until the test stops it.
  program.start(TARNVIK_BINARY, {"--workdir", dir.path(), "--headless", "--wav", "out.wav", "--no-telnet", "--web",
                                 "127.0.0.1:" + QString::number(port)});
  ASSERT_TRUE(program.waitForStarted());
  ASSERT_FALSE(WaitForStatus(port, "/api/session", program).isEmpty());
  const QByteArray login = Exchange(port, "POST", "/api/login", R"({"user":"op","password":"a long enough password"})");
  const int at = login.indexOf("tarnvik_session=");
  ASSERT_GE(at, 0) << login.toStdString();
  // From "tarnvik_session=" up to the next ';', which is the pair a Cookie header takes, without
  // the attributes.
  const QByteArray cookie = login.mid(at, login.indexOf(';', at) - at);
  const QByteArray csrf = BodyOf(login).value("csrf").toString().toLatin1();
  // Stop needs a running station, and the console may answer before the engine is up.
  ASSERT_TRUE(WaitForRunning(port, cookie, true));

  EXPECT_TRUE(Exchange(port, "POST", "/api/stop", {}, cookie, csrf).startsWith("HTTP/1.1 200"));
  // While the Stop plays out, Run says it did not run rather than answering 200 for nothing.
  QByteArray run;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 30000 && program.state() == QProcess::Running) {
    run = Exchange(port, "POST", "/api/run", {}, cookie, csrf);
    // 409 means that the Stop is not finished, so the Run is tried again. Any other answer ends
    // the loop and is judged below, an empty one included.
    if (!run.startsWith("HTTP/1.1 409")) break;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
  }
  // Checked before the answer: had the Stop ended the program, this names the cause, where the
  // next line would show just an empty answer.
  EXPECT_EQ(program.state(), QProcess::Running);
  EXPECT_TRUE(run.startsWith("HTTP/1.1 200")) << run.toStdString();
  EXPECT_TRUE(WaitForRunning(port, cookie, true));

  Finish(program);
  // Both are needed, since an exit code says nothing about a program that a signal killed.
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_TRUE(program.readAll().contains("Stopped; the web console can Run the station again"));
}

}  // namespace
}  // namespace tarnvik
