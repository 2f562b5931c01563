// The gateway on real sockets on 127.0.0.1, with the station's files in a temp directory
// and sixteen standalone generators standing in for a running engine.
#include "telnet/telnet_gateway.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <thread>
#include <vector>

#include "station/operator_log.h"
#include "station/station_clock.h"
#include "channel/channels.h"
#include "engine/channel_source.h"
#include "station/channel_program.h"
#include "station/station_files.h"
#include "station/station_model.h"
#include "programming/text_macros.h"
#include "remote/remote_texts.h"
#include "signal/channel_queue.h"
#include "signal/codes.h"
#include "signal/signal_channel.h"
#include "signal/station_id.h"

namespace tarnvik {
namespace {

constexpr int kWaitMs = 20000;

const QByteArray kPrompt = "Please input your authentication code :";
const QByteArray kRetry = "Please input your code :";
const QByteArray kFailedText = "\r\nERROR: Authentication Failed.\r\n";
const QByteArray kBadHostText =
    "\r\nYour system has made the BadHost list.\r\nPlease contact the system administrator.\r\nGoodbye\r\n";
const QByteArray kHelp =
    "\tEach character comes back here as the channel transmits it. To leave, close the connection (telnet: Ctrl-] "
    "then quit).\r\n";
const QByteArray kDashes = "-----------------------------------------------------------\r\n";
// IAC WILL ECHO, IAC WILL SUPPRESS-GO-AHEAD: the client is to show stars, not the code.
const QByteArray kOffer = "\xff\xfb\x01\xff\xfb\x03";
// IAC WONT ECHO: the code is done.
const QByteArray kWithdraw = "\xff\xfc\x01";

// A literal with its zero bytes.
template <std::size_t N>
QByteArray Bytes(const char (&text)[N]) {
  return QByteArray(text, static_cast<qsizetype>(N - 1));
}

QByteArray Greeting(int channelNumber) {
  return kOffer +
         QString::asprintf("Welcome to Tarnvik, you are connecting to Channel %4i\r\n", channelNumber).toLatin1() +
         kPrompt;
}

QByteArray LoginTexts(int channelNumber, bool write) {
  return kWithdraw +
         QString::asprintf("\r\nPassword accepted, you are now connected to Tarnvik Channel %4i\r\n", channelNumber)
             .toLatin1() +
         (write ? QByteArray("\tYou have write privilege, enjoy\r\n")
                : QByteArray("\tYou do NOT have write privilege, but you can monitor,\r\n"
                             "\tanything you send gets placed in the bit bucket\r\n")) +
         kHelp + kDashes;
}

// A caller: everything received is collected.
class Client {
 public:
  Client() {
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
  }
  bool Connect(const QHostAddress& address, int port) {
    socket.connectToHost(address, static_cast<quint16>(port));
    return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, kWaitMs);
  }
  bool Connect(int port) { return Connect(QHostAddress::LocalHost, port); }
  // A socket connected already, elsewhere.
  bool Adopt(int fd) { return socket.setSocketDescriptor(fd); }
  void Write(const QByteArray& bytes) {
    socket.write(bytes);
    socket.flush();
  }
  // Waits until at least `size` bytes have come, or the connection has ended.
  bool WaitFor(qsizetype size) {
    return QTest::qWaitFor([&] { return received.size() >= size || Closed(); }, kWaitMs);
  }
  bool WaitClosed() {
    return QTest::qWaitFor([&] { return Closed(); }, kWaitMs);
  }
  // Ends the sending half: the gateway handles what was typed, then sees the caller
  // leave, while everything it sent before still arrives here.
  bool Finish() {
    socket.flush();
    ::shutdown(static_cast<int>(socket.socketDescriptor()), SHUT_WR);
    return WaitClosed();
  }
  bool Closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }

  QTcpSocket socket;
  QByteArray received;
};

// Standalone generators standing in for the running engine's channels.
struct Generators : ChannelSource {
  SignalChannel* Channel(int j) const noexcept override { return running ? list[j].get() : nullptr; }
  std::vector<std::unique_ptr<SignalChannel>> list;
  bool running = true;
};

struct TelnetRig {
  explicit TelnetRig(const QHostAddress& address = QHostAddress::LocalHost, int graceMs = 120000)
      : files(dir.path()),
        clock(QDateTime(QDate(2026, 12, 5), QTime(14, 5, 9), Qt::UTC)),
        log(clock, files.Path("Log")),
        macros(clock),
        referenceMacros(clock),
        channels([this](const std::string& line) { log.WriteLog(QByteArray::fromStdString(line)); }),
        base(FreeBase(address)),
        sessions(model, files, log, macros, channels, clock, graceMs),
        gateway(sessions, base, address) {
    QDir(dir.path()).mkdir("Log");
    for (int c = 0; c < kChannelCount; ++c) {
      generators.push_back(MakeGenerator(c));
    }
    channels.Attach(&source, ChannelRun{settings.operatorMode, settings.callsign});
  }
  ~TelnetRig() {
    for (int c = 0; c < kChannelCount; ++c) gateway.ResetChannel(c);
  }

  std::unique_ptr<SignalChannel> MakeGenerator(int c) {
    auto g = std::make_unique<SignalChannel>();
    g->SetHomeMode(settings.operatorMode);
    g->SetChannel(c, 100 * c);
    g->Init(8000, 1000.0 + 100 * c, MODE_SILENT);
    g->Update(8000, 1000.0 + 100 * c, 0, 0, 1);
    return g;
  }

  // Sixteen consecutive ports nobody uses just now, below the kernel's ephemeral ports:
  // a client's own port would otherwise take one between the probe and the listen.
  static int FreeBase(const QHostAddress& address) {
    for (int attempt = 0; attempt < 200; ++attempt) {
      const int base = 20000 + ((static_cast<int>(::getpid()) * 7 + attempt * 97) % 750) * 16;
      std::vector<std::unique_ptr<QTcpServer>> probes;
      bool free = true;
      for (int c = 0; c < kChannelCount && free; ++c) {
        probes.push_back(std::make_unique<QTcpServer>());
        free = probes.back()->listen(address, static_cast<quint16>(base + c));
      }
      if (free) return base;
    }
    return 0;
  }

  bool Run() {
    for (int c = 0; c < kChannelCount; ++c) {
      int error = -1;
      if (gateway.OpenListenPort(c, TelnetGateway::kStationPortBase + c, error) != 0 || error != 0) return false;
    }
    return true;
  }
  int Port(int c) const { return base + c; }
  QByteArray PortText(int c) const { return QString::asprintf("%4i", Port(c)).toLatin1(); }

  QStringList LogLines() const {
    QStringList lines;
    for (const auto& l : log.Recent()) lines << l.mid(11);  // without "hh:mm:ss > "
    return lines;
  }
  bool WaitLog(const QString& line) {
    return QTest::qWaitFor([&] { return LogLines().contains(line); }, kWaitMs);
  }
  std::vector<int> Take(int c) {
    std::vector<int> entries;
    int e = 0;
    while (generators[c]->Pop(e)) entries.push_back(e);
    return entries;
  }
  bool WaitQueued(int c, std::size_t count) {
    return QTest::qWaitFor([&] { return generators[c]->Queued() >= count; }, kWaitMs);
  }
  // Files of the station, named from its directory.
  void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(files.Path(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  QByteArray ReadFile(const QString& path) {
    QFile file(files.Path(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // What TextChar queues for these bytes on a fresh channel.
  std::vector<int> TextCharEntries(int, const QByteArray& bytes) {
    std::vector<int> entries;
    for (const char b : referenceMacros.Expand(bytes)) entries.push_back(static_cast<unsigned char>(b));
    return entries;
  }
  // The identification and switch-off a channel queues when its user leaves.
  std::vector<int> ClosingEntries(int c) {
    auto g = MakeGenerator(c);
    for (int i = 0; i < 15; ++i) g->Push(CODE_CARRIER_ON);
    g->Push(CODE_CARRIER_OFF);
    for (int e : StationIdEntries(settings.callsign, c, settings.operatorMode)) g->Push(e);
    g->Push(CODE_OFF);
    g->Push(CODE_NOP);
    std::vector<int> entries;
    int e = 0;
    while (g->Pop(e)) entries.push_back(e);
    return entries;
  }
  // Connects to channel c and reads the greeting.
  void Greeted(Client& client, int c) {
    ASSERT_TRUE(client.Connect(Port(c)));
    const QByteArray greeting = Greeting(c + 1);
    ASSERT_TRUE(client.WaitFor(greeting.size()));
    ASSERT_EQ(client.received, greeting);
    client.received.clear();
  }
  void LoggedIn(Client& client, int c, const QByteArray& code, bool write) {
    Greeted(client, c);
    client.Write(code + "\r\n");
    const QByteArray texts = QByteArray(code.size(), '*') + LoginTexts(c + 1, write);
    ASSERT_TRUE(client.WaitFor(texts.size()));
    ASSERT_EQ(client.received, texts);
    ASSERT_TRUE(WaitLog(QString("Login : 127.0.0.1 on Ch %1 %2").arg(c + 1).arg(write ? "ReadWrite" : "ReadOnly")));
    client.received.clear();
    if (write && model.TxOn(c)) {
      // The Return that ended the code, CR LF, is the writer's first text; on a channel
      // that is off, a line end alone switches nothing on.
      ASSERT_TRUE(WaitQueued(c, 2));
      ASSERT_EQ(Take(c), TextCharEntries(c, "\r\n"));
    }
  }

  QTemporaryDir dir;
  StationFiles files;
  StationModel model;
  ChannelPrograms& programs = model.Programs();
  DrivenClock clock;
  OperatorLog log;
  TextMacros macros;
  TextMacros referenceMacros;
  OperatorSettings settings;
  Generators source;
  std::vector<std::unique_ptr<SignalChannel>>& generators = source.list;
  bool& running = source.running;
  Channels channels;
  int base;
  RemoteSessions sessions;
  TelnetGateway gateway;
};

TEST(TelnetAccept, GreetingPromptAndOneStarPerTypedByte) {
  TelnetRig rig;
  ASSERT_NE(rig.base, 0);
  ASSERT_TRUE(rig.Run());
  for (const int c : {0, 15}) {
    Client client;
    rig.Greeted(client, c);
    EXPECT_TRUE(rig.LogLines().contains("Accept from [127.0.0.1] on Port " + rig.PortText(c)));
    EXPECT_TRUE(rig.programs[c].Next().isEmpty()) << "no caption before a login";
    EXPECT_EQ(rig.sessions.PeerAddress(c), "127.0.0.1");
    EXPECT_TRUE(rig.sessions.Connected(c));

    // Carriage returns and line feeds get no star; a lone line feed is no attempt.
    client.Write("\n");
    client.Write("abc\rdefgh");
    ASSERT_TRUE(client.WaitFor(8));
    client.Write("\x01\x7f");
    ASSERT_TRUE(client.WaitFor(10));
    EXPECT_EQ(client.received, "**********");
    EXPECT_EQ(rig.gateway.User(c).FailureCount(), 0);
  }
  for (const auto& line : rig.LogLines()) EXPECT_FALSE(line.startsWith("Failed")) << line.toStdString();
}

// A raw caller that connects, types and perhaps leaves before the gateway's event loop
// has run at all: the gateway finds the call, its input and its end waiting together.
TEST(TelnetAccept, InputAndCloseThatCameBeforeTheAcceptFollowTheGreeting) {
  for (const bool leaves : {false, true}) {
    SCOPED_TRACE(leaves);
    TelnetRig rig;
    ASSERT_TRUE(rig.Run());
    rig.WriteFile("PASSWORD.ini", "good 0x10001\n");
    rig.model.SetTxOn(0, true);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(rig.Port(0)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::write(fd, "good\r\n", 6), 6);
    if (leaves) ::shutdown(fd, SHUT_WR);

    const QString accept = "Accept from [127.0.0.1] on Port " + rig.PortText(0);
    const QString login = "Login : 127.0.0.1 on Ch 1 ReadWrite";
    if (leaves) {
      const QString disconnect = "Disconnect  [127.0.0.1] on Port " + rig.PortText(0);
      ASSERT_TRUE(rig.WaitLog(disconnect));
      EXPECT_EQ(rig.LogLines(), (QStringList{accept, login, "Telnet Closing Channel 1", disconnect}));
      EXPECT_FALSE(rig.sessions.Connected(0));
    } else {
      const QByteArray expected = Greeting(1) + "****" + LoginTexts(1, true);
      QByteArray received;
      ::fcntl(fd, F_SETFL, O_NONBLOCK);
      char buffer[4096];
      EXPECT_TRUE(QTest::qWaitFor(
          [&] {
            ssize_t n = 0;
            while ((n = ::read(fd, buffer, sizeof buffer)) > 0) received.append(buffer, n);
            return received.size() >= expected.size();
          },
          kWaitMs));
      EXPECT_EQ(received, expected);
      EXPECT_EQ(rig.LogLines(), (QStringList{accept, login}));
      EXPECT_TRUE(rig.gateway.User(0).LoggedIn());
    }
    ::close(fd);
  }
}

TEST(TelnetAccept, SecondCallerRejectedWithHolderAddressFirstUnaffected) {
  TelnetRig rig;
  ASSERT_TRUE(rig.Run());
  Client first;
  rig.Greeted(first, 2);

  // A banned address is no matter while the channel is taken.
  rig.WriteFile("BADHOST.ini", "127.0.0.1 put here by the operator\n");
  Client second;
  ASSERT_TRUE(second.Connect(rig.Port(2)));
  ASSERT_TRUE(second.WaitClosed());
  EXPECT_EQ(second.received,
            "This channel is already in use.\r\n        Only one connection is allowed at any one time.\r\n"
            "        Connection Reset, please try later...\r\n");
  EXPECT_TRUE(rig.LogLines().contains("Rejected    [127.0.0.1] on Port " + rig.PortText(2)));

  first.Write("x");
  ASSERT_TRUE(first.WaitFor(1));
  EXPECT_EQ(first.received, "*");
  EXPECT_TRUE(rig.sessions.Connected(2));
  EXPECT_EQ(rig.sessions.PeerAddress(2), "127.0.0.1");
}

TEST(TelnetBan, BannedCallerGetsOnlyTheBadHostText) {
  TelnetRig rig;
  ASSERT_TRUE(rig.Run());
  rig.WriteFile("BADHOST.ini", "# operator's list\n10.1.1.1   x\n127.0.0.1   Sat Dec  5 14:05:09 2026 UST\n");
  Client caller;
  ASSERT_TRUE(caller.Connect(rig.Port(4)));
  ASSERT_TRUE(caller.WaitClosed());
  EXPECT_EQ(caller.received, kBadHostText);
  EXPECT_EQ(rig.LogLines(), QStringList{"BadHost Disconnect 127.0.0.1"});
  EXPECT_FALSE(rig.sessions.Connected(4));
  EXPECT_EQ(rig.gateway.User(4).LinkState(), LINK_IDLE);
  EXPECT_TRUE(rig.Take(4).empty());
}

// Wrong codes from the machine itself (the operator, or a tunnel) are never written to
// BADHOST.ini: each doubles the wait before the next prompt instead, on the station
// clock; hanging up does not end it, and a login starts the waits afresh.
TEST(TelnetLogin, FailedCodesFromTheMachineItselfSlowItDownAndNeverBanIt) {
  TelnetRig rig;
  ASSERT_TRUE(rig.Run());
  rig.WriteFile("PASSWORD.ini", "good 0x30003\nother 2\n");
  Client caller;
  rig.Greeted(caller, 0);
  struct Attempt {
    QByteArray typed;
    QByteArray answer;
    int waitSeconds;
  };
  const QByteArray notAllowed = "\r\nERROR: User not authorized for this channel.\r\n";
  const Attempt attempts[] = {
      {"bad1\n", "****" + kFailedText, 1},
      {"good \r\n", "*****" + kFailedText, 2},  // a blank is part of the code
      {"other\n", "*****" + notAllowed, 4},
      {"Good\n", "****" + kFailedText, 8},
  };
  TelnetConnection& connection = rig.gateway.Connection(0);
  for (const auto& attempt : attempts) {
    caller.received.clear();
    caller.Write(attempt.typed);
    const QByteArray told = attempt.answer + remote_texts::Wait(attempt.waitSeconds);
    ASSERT_TRUE(caller.WaitFor(told.size()));
    EXPECT_EQ(caller.received, told);
    // Typed during the wait: dropped, not even starred.
    const qint64 read = connection.BytesRead();
    caller.Write("good\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return connection.BytesRead() == read + 5; }, kWaitMs));
    rig.clock.Advance(attempt.waitSeconds * 1000 - 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(caller.received, told);
    rig.clock.Advance(1);
    ASSERT_TRUE(caller.WaitFor(told.size() + kRetry.size()));
    EXPECT_EQ(caller.received, told + kRetry);
  }
  caller.received.clear();
  caller.Write("bad\n");
  ASSERT_TRUE(caller.WaitFor(3 + kFailedText.size() + remote_texts::Wait(16).size()));
  EXPECT_TRUE(caller.received.endsWith(remote_texts::Wait(16)));
  EXPECT_FALSE(caller.Closed());
  EXPECT_EQ(rig.LogLines().count("Failed [127.0.0.1] on Ch    1"), 5);
  for (const int s : {1, 2, 4, 8, 16}) {
    EXPECT_TRUE(rig.LogLines().contains(QString("Delayed [127.0.0.1] %1 s").arg(s))) << s;
  }
  for (const auto& line : rig.LogLines()) {
    EXPECT_FALSE(line.startsWith("BadHost")) << line.toStdString();
    for (const char* code : {"bad1", "good", "other", "Good"}) EXPECT_FALSE(line.contains(code)) << line.toStdString();
  }
  EXPECT_FALSE(QFile::exists("BADHOST.ini"));

  // A new call, another channel: the wait is the address's, and goes on.
  ASSERT_TRUE(caller.Finish());
  Client next;
  ASSERT_TRUE(next.Connect(rig.Port(1)));
  const QByteArray waiting = kOffer +
                             QByteArray("Welcome to Tarnvik, you are connecting to Channel    2\r\n") +
                             remote_texts::Wait(16);
  ASSERT_TRUE(next.WaitFor(waiting.size()));
  EXPECT_EQ(next.received, waiting);
  rig.clock.Advance(16000);
  ASSERT_TRUE(next.WaitFor(waiting.size() + kPrompt.size()));
  EXPECT_EQ(next.received, waiting + kPrompt);
  next.Write("good\n");
  ASSERT_TRUE(rig.WaitLog("Login : 127.0.0.1 on Ch 2 ReadWrite"));
}

// A host of the test's own: a network namespace joined to this one by a veth pair, its
// address from 198.51.100.0/24, so that a caller comes from elsewhere than this machine.
// Everything it made goes again at the end.
class ForeignHost {
 public:
  ForeignHost() {
    if (::geteuid() != 0) {
      why = "making a network namespace needs root";
      return;
    }
    if (QStandardPaths::findExecutable("ip").isEmpty() && !QFile::exists("/usr/sbin/ip")) {
      why = "no ip command (Debian package iproute2)";
      return;
    }
    const int pid = static_cast<int>(::getpid());
    const int k = 1 + pid % 63;  // a /30 of its own, apart from .0/30
    name_ = QString("tarnvik-telnet-%1").arg(pid);
    hostLink_ = QString("tvk%1h").arg(pid % 10000000);
    const QString guestLink = QString("tvk%1g").arg(pid % 10000000);
    host = QHostAddress(QString("198.51.100.%1").arg(4 * k + 1));
    guest = QHostAddress(QString("198.51.100.%1").arg(4 * k + 2));
    const QList<QStringList> steps = {
        {"netns", "add", name_},
        {"link", "add", hostLink_, "type", "veth", "peer", "name", guestLink},
        {"link", "set", guestLink, "netns", name_},
        {"addr", "add", host.toString() + "/30", "dev", hostLink_},
        {"link", "set", hostLink_, "up"},
        {"-n", name_, "addr", "add", guest.toString() + "/30", "dev", guestLink},
        {"-n", name_, "link", "set", guestLink, "up"},
        {"-n", name_, "link", "set", "lo", "up"},
    };
    for (const QStringList& step : steps) {
      if (Ip(step) != 0) {
        why = "cannot set up the network namespace: ip " + step.join(' ').toStdString();
        return;
      }
    }
  }
  ~ForeignHost() {
    Ip({"link", "del", hostLink_});
    Ip({"netns", "del", name_});
  }
  bool Ready() const { return why.empty(); }

  // A TCP connection from the namespace to address:port; -1 when none could be made.
  int Connect(const QHostAddress& to, int port) {
    int fd = -1;
    std::thread inside([&] {
      // Only this thread enters the namespace; the socket stays there once made.
      const int own = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
      const int there = ::open(("/run/netns/" + name_).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
      if (own >= 0 && there >= 0 && ::setns(there, CLONE_NEWNET) == 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::setns(own, CLONE_NEWNET);
      }
      if (own >= 0) ::close(own);
      if (there >= 0) ::close(there);
    });
    inside.join();
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(to.toIPv4Address());
    // A fresh link may take a moment to carry traffic.
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
      if (errno != EHOSTUNREACH && errno != ENETUNREACH && errno != ECONNREFUSED) break;
      QTest::qWait(100);
    }
    ::close(fd);
    return -1;
  }

  std::string why;
  QHostAddress host, guest;

 private:
  static int Ip(const QStringList& args) {
    QProcess ip;
    ip.start(QStandardPaths::findExecutable("ip").isEmpty() ? "/usr/sbin/ip" : "ip", args);
    if (!ip.waitForFinished(kWaitMs)) return -1;
    return ip.exitStatus() == QProcess::NormalExit ? ip.exitCode() : -1;
  }

  QString name_, hostLink_;
};

// A caller from elsewhere: four wrong codes write its address down with the time and
// turn it away; the next call from there is turned away until the ban's hours are over.
TEST(TelnetBan, FourFailuresFromElsewhereBanTheCallerForTheSetHours) {
  ForeignHost foreign;
  if (!foreign.Ready()) GTEST_SKIP() << foreign.why;
  TelnetRig rig(foreign.host);
  ASSERT_NE(rig.base, 0);
  ASSERT_TRUE(rig.Run());
  rig.WriteFile("PASSWORD.ini", "good 0x10001\nother 2\n");
  const QByteArray peer = foreign.guest.toString().toLatin1();
  auto call = [&](Client& client) {
    const int fd = foreign.Connect(foreign.host, rig.Port(0));
    return fd >= 0 && client.Adopt(fd);
  };

  Client caller;
  ASSERT_TRUE(call(caller));
  ASSERT_TRUE(caller.WaitFor(Greeting(1).size()));
  ASSERT_EQ(caller.received, Greeting(1));
  EXPECT_TRUE(rig.LogLines().contains("Accept from [" + peer + "] on Port " + rig.PortText(0)));
  struct Attempt {
    QByteArray typed;
    QByteArray answer;
  };
  const Attempt attempts[] = {
      {"bad1\n", "****" + kFailedText + kRetry},
      {"good \r\n", "*****" + kFailedText + kRetry},  // a blank is part of the code
      {"other\n", "*****\r\nERROR: User not authorized for this channel.\r\n" + kRetry},
      {"Good\n", "****" + kFailedText + kBadHostText},
  };
  for (const auto& attempt : attempts) {
    caller.received.clear();
    caller.Write(attempt.typed);
    ASSERT_TRUE(caller.WaitFor(attempt.answer.size()));
    EXPECT_EQ(caller.received, attempt.answer);
  }
  ASSERT_TRUE(caller.WaitClosed());
  const QByteArray line = peer + "   Sat Dec  5 14:05:09 2026 UST\n";
  EXPECT_EQ(rig.ReadFile("BADHOST.ini"), line);
  EXPECT_EQ(rig.LogLines().count("Failed [" + peer + "] on Ch    1"), 4);
  EXPECT_TRUE(rig.LogLines().contains("BadHost Disconnect " + peer));
  for (const auto& l : rig.LogLines()) {
    EXPECT_FALSE(l.startsWith("Delayed")) << l.toStdString();
    for (const char* code : {"bad1", "good", "other", "Good"}) EXPECT_FALSE(l.contains(code)) << l.toStdString();
  }

  // Turned away for 24 hours from the line's stamp, on any channel's port.
  rig.clock.Advance(24 * 3600 * 1000 - 1000);
  Client next;
  ASSERT_TRUE(call(next));
  ASSERT_TRUE(next.WaitClosed());
  EXPECT_EQ(next.received, kBadHostText);

  rig.clock.Advance(1000);
  Client later;
  ASSERT_TRUE(call(later));
  ASSERT_TRUE(later.WaitFor(Greeting(1).size()));
  EXPECT_EQ(later.received, Greeting(1));
  EXPECT_EQ(rig.ReadFile("BADHOST.ini"), line) << "the expired line stays";
}

// After "badbadbad" the stars of "Sysop" are five, behind the new prompt.
TEST(TelnetLogin, TheStarsOfEachAttemptStartFromNothing) {
  TelnetRig rig;
  ASSERT_TRUE(rig.Run());
  rig.WriteFile("PASSWORD.ini", "good 0x10001\n");
  Client caller;
  rig.Greeted(caller, 0);
  caller.Write("badbadbad\r\n");
  const QByteArray failed = "*********" + kFailedText + remote_texts::Wait(1);
  ASSERT_TRUE(caller.WaitFor(failed.size()));
  rig.clock.Advance(1000);
  ASSERT_TRUE(caller.WaitFor(failed.size() + kRetry.size()));
  caller.Write("Sys");
  caller.Write("op");
  const QByteArray expected = failed + kRetry + "*****";
  ASSERT_TRUE(caller.WaitFor(expected.size()));
  EXPECT_EQ(caller.received, expected);
  EXPECT_EQ(rig.gateway.User(0).FailureCount(), 1);
}

TEST(TelnetTraffic, WriterTextGoesThroughTextCharAndTheEchoReturnsIt) {
  TelnetRig rig;
  ASSERT_TRUE(rig.Run());
  rig.WriteFile("PASSWORD.ini", "good 0x10001\n");
  Client writer, other;
  rig.Greeted(other, 1);
  rig.Greeted(writer, 0);
  // Before login a zero byte ends what the block adds to the line; the code finishes later.
  writer.Write(Bytes("go\0xx\n"));
  ASSERT_TRUE(writer.WaitFor(5));
  EXPECT_EQ(writer.received, "*****");
  writer.received.clear();
  // After login every byte is a byte: a raw 255, zero and the Return (CR LF) that ended
  // the code; telnet's own bytes (here IAC WILL ECHO and an escaped 255) are not.
  const QByteArray typed = Bytes("od\r\nHi ^D\0\xff\xfb\x01\xff\x01\xff\xff\n");
  writer.Write(typed);
  // The client's offer to echo is refused (IAC DONT ECHO) as the block is read; the
  // rest of the code is starred before the login's texts.
  const QByteArray texts = "\xff\xfe\x01**" + LoginTexts(1, true);
  ASSERT_TRUE(writer.WaitFor(texts.size()));
  EXPECT_EQ(writer.received, texts);
  writer.received.clear();

  // The channel was off: it switches on in the operator's mode with an idle preamble.
  std::vector<int> expected = {CODE_ON, MODE_BPSK};
  expected.insert(expected.end(), 31, CODE_IDLE);
  const std::vector<int> text = rig.TextCharEntries(0, Bytes("\r\nHi ^D\0\xff\x01\xff\n"));
  expected.insert(expected.end(), text.begin(), text.end());
  ASSERT_TRUE(rig.WaitQueued(0, expected.size()));
  const std::vector<int> queued = rig.Take(0);
  EXPECT_EQ(queued, expected);
  EXPECT_EQ(rig.model.Status(0), STATUS_FILE);
  EXPECT_TRUE(rig.LogLines().contains("Login : 127.0.0.1 on Ch 1 ReadWrite"));

  // The engine echoes each character it takes; nothing goes to a caller not logged in.
  QByteArray echoed;
  for (const int e : queued) {
    if (!IsCharacter(e)) continue;
    echoed += static_cast<char>(e);
    rig.sessions.Echo(0, static_cast<std::uint8_t>(e));
    rig.sessions.Echo(1, static_cast<std::uint8_t>(e));
  }
  ASSERT_TRUE(writer.WaitFor(echoed.size()));
  EXPECT_EQ(writer.received, echoed);
  other.Write("z");
  ASSERT_TRUE(other.WaitFor(1));
  EXPECT_EQ(other.received, "*");
}

// On a channel that is on the air, the Return that ended the code goes out and comes
// back as the echo right behind the login's texts: CR LF, as every line the caller gets,
// whatever the client sends for its Return.
TEST(TelnetTraffic, EveryLineTheCallerGetsEndsInCrLfTheEchoOfTheLoginsReturnToo) {
  for (const QByteArray& returnKey : {QByteArray("\r\n"), QByteArray("\r\0", 2)}) {
    SCOPED_TRACE(returnKey.size());
    TelnetRig rig;
    ASSERT_TRUE(rig.Run());
    rig.WriteFile("PASSWORD.ini", "good 0x10001\n");
    rig.model.SetTxOn(0, true);
    Client writer;
    ASSERT_TRUE(writer.Connect(rig.Port(0)));
    writer.Write("good" + returnKey);
    const QByteArray texts = Greeting(1) + "****" + LoginTexts(1, true);
    ASSERT_TRUE(writer.WaitFor(texts.size()));
    ASSERT_TRUE(rig.WaitQueued(0, 2));
    // The engine echoes each character it takes.
    for (const int e : rig.Take(0))
      if (IsCharacter(e)) rig.sessions.Echo(0, static_cast<std::uint8_t>(e));
    ASSERT_TRUE(writer.WaitFor(texts.size() + 2));
    EXPECT_EQ(writer.received, texts + "\r\n");
    for (qsizetype i = writer.received.indexOf('\n'); i >= 0; i = writer.received.indexOf('\n', i + 1))
      EXPECT_EQ(writer.received[i - 1], '\r') << "bare line feed at " << i;
  }
}

// A reader types to no effect, hears the echo, and leaves the channel as it was: a
// monitor code must not be a way to end a bulletin.
TEST(TelnetTraffic, ReadOnlyTypingHasNoEffectButTheEchoArrivesAndLeavingChangesNothing) {
  TelnetRig rig;
  ASSERT_TRUE(rig.Run());
  rig.WriteFile("PASSWORD.ini", "reader 1\n");
  rig.model.SetTxOn(0, true);
  rig.programs[0].Load({"NEWS.TXT", "WX.TXT"});
  rig.programs[0].Advance();
  Client reader;
  rig.LoggedIn(reader, 0, "reader", false);
  EXPECT_TRUE(rig.Take(0).empty());
  rig.sessions.Echo(0, 'E');
  ASSERT_TRUE(reader.WaitFor(1));
  reader.Write("hello ^D\n\xff");
  ASSERT_TRUE(reader.Finish());
  EXPECT_EQ(reader.received, "E");
  ASSERT_TRUE(rig.WaitLog("Disconnect  [127.0.0.1] on Port " + rig.PortText(0)));
  EXPECT_TRUE(rig.LogLines().contains("Telnet Closing Channel 1"));
  EXPECT_TRUE(rig.Take(0).empty()) << "no sign-off, no identification";
  EXPECT_FALSE(rig.channels[0].Closing());
  EXPECT_EQ(rig.programs[0].Next(), "NEWS.TXT");
  EXPECT_EQ(rig.programs[0].Entries(), QStringList{"WX.TXT"});
}

// A file or an identification on its way goes first; the closing sequence follows it.
TEST(TelnetClose, ClosingSequenceAlsoWhenTheChannelIsBusy) {
  for (const bool busy : {false, true}) {
    SCOPED_TRACE(busy);
    TelnetRig rig;
    ASSERT_TRUE(rig.Run());
    rig.WriteFile("PASSWORD.ini", "good -1\n");
    rig.model.SetTxOn(0, true);  // already on: the login queues nothing
    Client user;
    rig.LoggedIn(user, 0, "good", true);
    rig.generators[0]->SetLock(busy ? LOCK_BUSY : LOCK_FREE);

    ASSERT_TRUE(user.Finish());
    const QString disconnect = "Disconnect  [127.0.0.1] on Port " + rig.PortText(0);
    ASSERT_TRUE(rig.WaitLog(disconnect));
    const QStringList lines = rig.LogLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2], "Telnet Closing Channel 1");
    EXPECT_EQ(lines.back(), disconnect);
    EXPECT_EQ(rig.programs[0].Next(), "$- " + disconnect);
    EXPECT_EQ(rig.sessions.PeerAddress(0), "Disconnected");
    EXPECT_FALSE(rig.sessions.Connected(0));
    EXPECT_FALSE(rig.gateway.User(0).LoggedIn());
    EXPECT_EQ(rig.Take(0), rig.ClosingEntries(0));
  }
}

// A port scan (connect, close) and a caller with a wrong code leave a scheduled channel
// as they found it: no caption, no sign-off, its current entry and the rest in place.
TEST(TelnetClose, ACallerWhoNeverLoggedInLeavesTheChannelAsItWas) {
  for (const char* typed : {"", "bad\r\n"}) {
    SCOPED_TRACE(typed);
    TelnetRig rig;
    ASSERT_TRUE(rig.Run());
    rig.WriteFile("PASSWORD.ini", "good -1\n");
    rig.model.SetTxOn(0, true);
    rig.programs[0].Load({"NEWS.TXT", "WX.TXT"});
    rig.programs[0].Advance();
    Client caller;
    ASSERT_TRUE(caller.Connect(rig.Port(0)));
    caller.Write(typed);
    ASSERT_TRUE(caller.Finish());
    const QString disconnect = "Disconnect  [127.0.0.1] on Port " + rig.PortText(0);
    ASSERT_TRUE(rig.WaitLog(disconnect));
    QStringList expected = {"Accept from [127.0.0.1] on Port " + rig.PortText(0)};
    if (*typed) expected << "Failed [127.0.0.1] on Ch    1" << "Delayed [127.0.0.1] 1 s";
    expected << disconnect;
    EXPECT_EQ(rig.LogLines(), expected);
    EXPECT_EQ(rig.programs[0].Next(), "NEWS.TXT");
    EXPECT_EQ(rig.programs[0].Entries(), QStringList{"WX.TXT"});
    EXPECT_TRUE(rig.Take(0).empty());
    EXPECT_TRUE(rig.model.TxOn(0));
    EXPECT_FALSE(rig.channels[0].Closing());
  }
}

// Stop and the operator's channel switch close without a text, a log line or OnClose.
TEST(TelnetClose, StopAndChannelOffCloseSilently) {
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop);
    TelnetRig rig;
    ASSERT_TRUE(rig.Run());
    rig.WriteFile("PASSWORD.ini", "good -1\n");
    rig.model.SetTxOn(3, true);
    Client user;
    rig.LoggedIn(user, 3, "good", true);
    const QStringList before = rig.LogLines();
    if (stop) {
      for (int c = 0; c < kChannelCount; ++c) rig.gateway.ResetChannel(c);
    } else {
      rig.sessions.CloseConnection(3);
    }
    EXPECT_FALSE(rig.sessions.Connected(3));
    ASSERT_TRUE(user.WaitClosed());
    QCoreApplication::processEvents();
    EXPECT_TRUE(user.received.isEmpty());
    EXPECT_EQ(rig.LogLines(), before);
    EXPECT_TRUE(rig.Take(3).empty());
    EXPECT_EQ(rig.gateway.Listener(3).LinkState(), stop ? LINK_IDLE : LINK_LISTENING);

    // The next caller must log in again.
    if (stop) {
      ASSERT_TRUE(rig.Run());
    }
    Client next;
    rig.Greeted(next, 3);
    EXPECT_FALSE(rig.gateway.User(3).LoggedIn());
  }
}

TEST(TelnetPorts, PortInUseFailsWithTheSystemCode) {
  TelnetRig rig;
  QTcpServer squatter;
  ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, static_cast<quint16>(rig.Port(5))));
  int error = 0;
  EXPECT_EQ(rig.gateway.OpenListenPort(5, 6005, error), ListenPorts::kCannotCreate);
  EXPECT_EQ(error, EADDRINUSE);
  EXPECT_EQ(rig.gateway.Listener(5).LinkState(), LINK_FAILED);
  EXPECT_EQ(rig.gateway.OpenListenPort(6, 6006, error), 0);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(rig.gateway.Listener(6).LinkState(), LINK_LISTENING);
}

TEST(TelnetPorts, BothProtocolsOnOnePortIPv4StaysDotted) {
  TelnetRig rig(QHostAddress::Any);
  ASSERT_NE(rig.base, 0);
  ASSERT_TRUE(rig.Run());
  Client v4;
  ASSERT_TRUE(v4.Connect(QHostAddress::LocalHost, rig.Port(0)));
  ASSERT_TRUE(rig.WaitLog("Accept from [127.0.0.1] on Port " + rig.PortText(0)));
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHostIPv6, 0)) GTEST_SKIP() << "no IPv6 loopback";
  Client v6;
  ASSERT_TRUE(v6.Connect(QHostAddress::LocalHostIPv6, rig.Port(1)));
  ASSERT_TRUE(rig.WaitLog("Accept from [::1] on Port " + rig.PortText(1)));
}

TEST(TelnetHostile, LineBufferIsBoundedBeforeLogin) {
  TelnetRig rig;
  ASSERT_TRUE(rig.Run());
  rig.WriteFile("PASSWORD.ini", "good 0x10001\n");
  Client caller;
  rig.Greeted(caller, 0);
  caller.Write(QByteArray(RemoteSession::kMaxLine, 'A'));
  ASSERT_TRUE(caller.WaitFor(RemoteSession::kMaxLine));
  EXPECT_EQ(caller.received, QByteArray(RemoteSession::kMaxLine, '*'));
  EXPECT_EQ(rig.gateway.User(0).FailureCount(), 0);
  caller.received.clear();
  caller.Write("A");
  const QByteArray failed = "*" + kFailedText + remote_texts::Wait(1);
  ASSERT_TRUE(caller.WaitFor(failed.size()));
  EXPECT_EQ(caller.received, failed);
  EXPECT_EQ(rig.gateway.User(0).FailureCount(), 1);
  EXPECT_TRUE(rig.gateway.User(0).LineBuffer().isEmpty());
  rig.clock.Advance(1000);
  ASSERT_TRUE(caller.WaitFor(failed.size() + kRetry.size()));
  caller.received.clear();
  // The buffer was emptied: a valid code logs in at once.
  caller.Write("good\n");
  const QByteArray texts = "****" + LoginTexts(1, true);
  ASSERT_TRUE(caller.WaitFor(texts.size()));
  EXPECT_EQ(caller.received, texts);
}

// From the machine itself: the first kilobyte over the bound fails and starts a wait;
// what follows is dropped, and nothing grows.
TEST(TelnetHostile, MegabyteWithoutLineFeedIsOneFailureAndTheRestIsDropped) {
  TelnetRig rig;
  ASSERT_TRUE(rig.Run());
  Client caller;
  rig.Greeted(caller, 7);
  TelnetConnection& connection = rig.gateway.Connection(7);
  const qint64 read = connection.BytesRead();
  caller.socket.write(QByteArray(1 << 20, 'x'));
  ASSERT_TRUE(QTest::qWaitFor([&] { return connection.BytesRead() == read + (1 << 20); }, kWaitMs));
  EXPECT_EQ(rig.LogLines().count("Failed [127.0.0.1] on Ch    8"), 1);
  EXPECT_TRUE(rig.LogLines().contains("Delayed [127.0.0.1] 1 s"));
  EXPECT_TRUE(rig.gateway.User(7).Waiting());
  EXPECT_LE(rig.gateway.User(7).LineBuffer().size(), RemoteSession::kMaxLine);
  EXPECT_EQ(rig.gateway.User(7).LinkState(), LINK_CONNECTED);
  EXPECT_FALSE(QFile::exists("BADHOST.ini"));
  ASSERT_TRUE(caller.WaitFor(RemoteSession::kMaxLine + 1 + kFailedText.size() + remote_texts::Wait(1).size()));
  EXPECT_EQ(caller.received, QByteArray(RemoteSession::kMaxLine + 1, '*') + kFailedText + remote_texts::Wait(1));
}

TEST(TelnetHostile, NegotiationAroundTheCodeStillLogsIn) {
  TelnetRig rig;
  ASSERT_TRUE(rig.Run());
  rig.WriteFile("PASSWORD.ini", "good 0x20002\n");
  rig.model.SetTxOn(1, true);
  Client caller;
  rig.Greeted(caller, 1);
  // What a client such as PuTTY says on connect: WILL NAWS, the window size (with zero
  // bytes), DO ECHO inside the code, and a sub-negotiation split across two writes.
  caller.Write(Bytes("\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0go\xff\xfd\x01od\xff\xfa\x18"));
  caller.Write(Bytes("\x00xterm\xff\xf0\xff\xf1\r\n"));
  // The window size is refused (IAC DONT NAWS); DO ECHO answers the gateway's offer.
  const QByteArray refusal = "\xff\xfe\x1f";
  const QByteArray texts = LoginTexts(2, true);
  ASSERT_TRUE(caller.WaitFor(refusal.size() + 4 + texts.size()));
  EXPECT_EQ(caller.received, refusal + "****" + texts);
  ASSERT_TRUE(rig.WaitQueued(1, 2));
  EXPECT_EQ(rig.Take(1), rig.TextCharEntries(1, "\r\n"));
}

struct NegotiationCase {
  const char* name;
  QByteArray sent;     // after login, one read per byte
  QByteArray air;      // what the channel gets
  QByteArray answers;  // what the gateway says back, in order
};

// What standard clients and odd ones send once logged in. Telnet's own bytes never reach
// the channel, a request is answered once, and nothing is answered that only
// acknowledges the gateway's own offers or a mode already in force.
const NegotiationCase kNegotiationCases[] = {
    // DONT ECHO acknowledges the withdrawal at login, DO SGA the offer at the greeting.
    {"AcknowledgementsGetNoAnswer", Bytes("\xff\xfe\x01\xff\xfd\x03Hi"), "Hi", ""},
    {"UnknownOptionsAreRefusedOnce", Bytes("\xff\xfb\x1f" "a\xff\xfd\x18\xff\xfc\x1f\xff\xfe\x18" "b"), "ab",
     Bytes("\xff\xfe\x1f\xff\xfc\x18")},
    {"EchoAskedForAgainAfterLoginIsRefused", Bytes("\xff\xfe\x01\xff\xfd\x01x"), "x",
     Bytes("\xff\xfc\x01")},
    {"TheClientMaySuppressGoAheadToo", Bytes("\xff\xfb\x03\xff\xfb\x03\xff\xfc\x03z"), "z",
     Bytes("\xff\xfd\x03\xff\xfe\x03")},
    {"CommandsAndSubnegotiationVanish",
     Bytes("x\xff\xf1\xff\xf6\xff\xfa\x1f\x00\x50\xff\xff\x18\xff\xf0\xff\xf9y"), "xy", ""},
    {"EscapedAndRawTwoFiftyFiveAreCharacters", Bytes("\xff\xff\xff" "A"), Bytes("\xff\xff" "A"), ""},
    // The Return key of a client in character mode; a raw client's lone CR stays one.
    {"CarriageReturnNulIsALineEnd", Bytes("a\r\0b\r\nc\rd\0"), Bytes("a\r\nb\r\nc\rd\0"), ""},
};

TEST(TelnetNegotiation, ClientBytesByteByByteNeverReachTheChannelAndRequestsAreAnswered) {
  for (const NegotiationCase& c : kNegotiationCases) {
    SCOPED_TRACE(c.name);
    TelnetRig rig;
    ASSERT_TRUE(rig.Run());
    rig.WriteFile("PASSWORD.ini", "good 0x10001\n");
    rig.model.SetTxOn(0, true);  // on already: no welcome before the text
    Client user;
    rig.LoggedIn(user, 0, "good", true);
    TelnetConnection& connection = rig.gateway.Connection(0);
    const qint64 before = connection.BytesRead();
    for (qsizetype i = 0; i < c.sent.size(); ++i) {
      user.Write(c.sent.mid(i, 1));
      ASSERT_TRUE(QTest::qWaitFor([&] { return connection.BytesRead() == before + i + 1; }, kWaitMs));
    }
    ASSERT_TRUE(rig.WaitQueued(0, static_cast<std::size_t>(c.air.size())));
    std::vector<int> air;
    for (const char b : c.air) air.push_back(static_cast<unsigned char>(b));
    EXPECT_EQ(rig.Take(0), air);
    // Whatever the gateway answered is on its way before this.
    rig.sessions.Echo(0, '#');
    ASSERT_TRUE(QTest::qWaitFor([&] { return user.received.endsWith('#'); }, kWaitMs));
    EXPECT_EQ(user.received, c.answers + "#");
  }
}

// A standard telnet client in a pseudo-terminal, typed into as a person would.
class TerminalClient {
 public:
  TerminalClient(const QString& program, int port) {
    const QByteArray path = program.toLocal8Bit();
    const QByteArray portText = QByteArray::number(port);
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      ::execl(path.constData(), "telnet", "127.0.0.1", portText.constData(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (master_ >= 0) ::fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~TerminalClient() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  bool Started() const { return pid_ > 0 && master_ >= 0; }
  void Type(const QByteArray& keys) { ASSERT_EQ(::write(master_, keys.constData(), keys.size()), keys.size()); }
  // Waits until the terminal shows text after `from`.
  bool WaitScreen(const QByteArray& text, qsizetype from = 0) {
    return QTest::qWaitFor(
        [&] {
          char buffer[4096];
          ssize_t n = 0;
          while ((n = ::read(master_, buffer, sizeof buffer)) > 0) screen.append(buffer, n);
          return screen.indexOf(text, from) >= 0;
        },
        kWaitMs);
  }
  bool WaitExited() {
    return QTest::qWaitFor(
        [&] {
          if (::waitpid(pid_, nullptr, WNOHANG) != pid_) return false;
          pid_ = -1;
          return true;
        },
        kWaitMs);
  }

  QByteArray screen;

 private:
  pid_t pid_ = -1;
  int master_ = -1;
};

TEST(TelnetClient, AStandardClientHidesTheCodeAndShowsWhatIsTypedAfterLogin) {
  const QString program = QStandardPaths::findExecutable("telnet");
  if (program.isEmpty()) GTEST_SKIP() << "no telnet client installed (Debian package inetutils-telnet)";
  TelnetRig rig;
  ASSERT_TRUE(rig.Run());
  rig.WriteFile("PASSWORD.ini", "Qwerty9 0x10001\n");
  rig.model.SetTxOn(0, true);  // on already: no welcome before the text
  TerminalClient terminal(program, rig.Port(0));
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(terminal.WaitScreen(kPrompt));
  const qsizetype prompt = terminal.screen.indexOf(kPrompt) + kPrompt.size();

  // The Return key of a client in character mode is CR NUL.
  terminal.Type("Qwerty9\r");
  ASSERT_TRUE(terminal.WaitScreen(kDashes, prompt));
  const qsizetype loggedIn = terminal.screen.indexOf(kDashes, prompt) + kDashes.size();
  const QByteArray typing = terminal.screen.mid(prompt, terminal.screen.indexOf("Password accepted") - prompt);
  EXPECT_TRUE(typing.contains("*******")) << typing.toStdString();
  EXPECT_FALSE(terminal.screen.contains("Qwerty9")) << terminal.screen.toStdString();
  ASSERT_TRUE(rig.WaitLog("Login : 127.0.0.1 on Ch 1 ReadWrite"));

  // Echo withdrawn: the client shows the typing itself, and only the typing goes on the air.
  terminal.Type("Hi there\r");
  ASSERT_TRUE(terminal.WaitScreen("Hi there", loggedIn));
  // Each Return as CR LF, the one that ended the code too.
  const std::vector<int> air = rig.TextCharEntries(0, "\r\nHi there\r\n");
  ASSERT_TRUE(rig.WaitQueued(0, air.size()));
  EXPECT_EQ(rig.Take(0), air);

  terminal.Type("\x1d");  // Ctrl-], the client's escape
  ASSERT_TRUE(terminal.WaitScreen("telnet>", loggedIn));
  terminal.Type("quit\r");
  ASSERT_TRUE(terminal.WaitExited());
  ASSERT_TRUE(rig.WaitLog("Disconnect  [127.0.0.1] on Port " + rig.PortText(0)));
}

// A raw client that logs in and never reads, with a small receive window.
TEST(TelnetHostile, StalledReaderFailsOnceWithBoundedOutput) {
  TelnetRig rig;
  ASSERT_TRUE(rig.Run());
  rig.WriteFile("PASSWORD.ini", "good 1\n");
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  const int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(rig.Port(0)));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::write(fd, "good\n", 5), 5);
  ASSERT_TRUE(rig.WaitLog("Login : 127.0.0.1 on Ch 1 ReadOnly"));

  RemoteSession& user = rig.gateway.User(0);
  TelnetConnection& connection = rig.gateway.Connection(0);
  qint64 poured = 0;
  while (user.LinkState() == LINK_CONNECTED && poured < (64 << 20)) {
    for (int i = 0; i < 1024; ++i) rig.sessions.Echo(0, 'x');
    poured += 1024;
    EXPECT_LE(connection.BytesToWrite(), TelnetConnection::kMaxUnsent);
    QCoreApplication::processEvents();
  }
  ASSERT_EQ(user.LinkState(), LINK_FAILED);
  for (int i = 0; i < 1000; ++i) rig.sessions.Echo(0, 'x');
  EXPECT_EQ(user.Send("y", 1), -1);
  EXPECT_LE(connection.BytesToWrite(), TelnetConnection::kMaxUnsent);
  EXPECT_EQ(rig.LogLines().count("Telnet::Send socket error 22 Channel 1"), 1);
  EXPECT_FALSE(rig.sessions.Connected(0));

  // The next caller takes the channel; the stalled connection is dropped without a word.
  Client next;
  rig.Greeted(next, 0);
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  char sink[65536];
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        ssize_t n = 0;
        while ((n = ::read(fd, sink, sizeof sink)) > 0) {
        }
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
      },
      kWaitMs));
  ::close(fd);
  QCoreApplication::processEvents();
  for (const auto& line : rig.LogLines()) EXPECT_FALSE(line.startsWith("Disconnect")) << line.toStdString();
  EXPECT_EQ(rig.LogLines().count("Accept from [127.0.0.1] on Port " + rig.PortText(0)), 2);
}

// A writer who pours megabytes into a channel and reads nothing: what fits is taken, the
// first refusal is logged and the rest counted, not one line for every read; when the
// backlog drains, one line tells how much more was refused.
TEST(TelnetHostile, AWriterFloodingAFullBacklogIsOneLineUntilItDrains) {
  TelnetRig rig;
  ASSERT_TRUE(rig.Run());
  rig.WriteFile("PASSWORD.ini", "good 0x10001\n");
  Client writer;
  rig.LoggedIn(writer, 0, "good", true);
  const QByteArray chunk(64 * 1024, 'x');
  constexpr int kChunks = 48;  // 3 MiB, more than twice what the ring and the backlog take
  for (int i = 0; i < kChunks; ++i) {
    writer.socket.write(chunk);
    // Written as the gateway reads it; the client reads nothing back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return writer.socket.bytesToWrite() < 256 * 1024; }, kWaitMs));
  }
  const std::size_t sent = static_cast<std::size_t>(kChunks) * chunk.size();
  const TelnetConnection& connection = rig.gateway.Connection(0);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return connection.BytesRead() >= static_cast<qint64>(sent + QByteArray("good\r\n").size()); }, kWaitMs));
  ChannelControl& control = rig.channels[0];
  const QStringList refusals = rig.LogLines().filter("backlog full");
  ASSERT_EQ(refusals.size(), 1) << refusals.mid(0, 3).join('|').toStdString();
  EXPECT_TRUE(refusals[0].startsWith("*Err Channel 1 backlog full - transmission of ")) << refusals[0].toStdString();
  EXPECT_TRUE(refusals[0].endsWith(" refused")) << refusals[0].toStdString();
  EXPECT_GE(control.RefusedEntries(), sent - ChannelQueue::kCapacity - ChannelControl::kBacklogEntries);
  const std::size_t more = control.RefusedTransmissions() - 1;
  const std::size_t first = refusals[0].section(' ', 8, 8).toULongLong();
  const std::size_t moreEntries = control.RefusedEntries() - first;
  ASSERT_GT(more, 100u) << "the flood came in many reads";

  const std::size_t refused = control.RefusedEntries();

  // The engine takes everything: the backlog drains, and the count is told once. Every
  // byte typed was either taken or counted as refused.
  std::size_t taken = 0;
  while (control.Queued() > 0) {
    for (const int e : rig.Take(0)) taken += e == 'x';
    control.Feed();
  }
  EXPECT_EQ(taken + refused, sent);
  const QStringList after = rig.LogLines().filter("backlog full");
  ASSERT_EQ(after.size(), 2);
  EXPECT_EQ(after[1], QString("*Err Channel 1 backlog full - %1 more transmissions of %2 refused").arg(more).arg(moreEntries));
}

TEST(TelnetHostile, SilentCallerIsDisconnectedAfterTheGraceTime) {
  TelnetRig rig(QHostAddress::LocalHost, 200);
  ASSERT_TRUE(rig.Run());
  Client silent;
  rig.Greeted(silent, 9);
  ASSERT_TRUE(silent.WaitClosed());
  ASSERT_TRUE(rig.WaitLog("Disconnect  [127.0.0.1] on Port " + rig.PortText(9)));
  // It never logged in: the channel is left as it was.
  EXPECT_FALSE(rig.LogLines().contains("Telnet Closing Channel 10"));
  EXPECT_TRUE(rig.Take(9).empty());
}

}  // namespace
}  // namespace tarnvik
