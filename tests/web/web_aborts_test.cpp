// Callers who break off mid-session, on every door of a running station: nothing of theirs
// may make the station touch a socket that is already closed (Qt says so on stderr, as
// "QIODevice::read (QTcpSocket): device not open", a line the operator cannot place).
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QMutex>
#include <QWebSocket>
#include <functional>

#include "../station/station_ports.h"
#include "web_rig.h"

namespace tarnvik {
namespace {

// Every message Qt reports while it lives, from any thread.
class QtMessages {
 public:
  QtMessages() {
    Current() = this;
    previous_ = qInstallMessageHandler(&QtMessages::Collect);
  }
  ~QtMessages() {
    qInstallMessageHandler(previous_);
    Current() = nullptr;
  }
  QStringList Take() {
    QMutexLocker lock(&mutex_);
    return std::exchange(lines_, {});
  }

 private:
  static QtMessages*& Current() {
    static QtMessages* current = nullptr;
    return current;
  }
  static void Collect(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (QtMessages* self = Current()) {
      QMutexLocker lock(&self->mutex_);
      self->lines_ << text;
    }
  }
  QtMessageHandler previous_ = nullptr;
  QMutex mutex_;
  QStringList lines_;
};

// The process's open sockets: the station has let a caller go when they are back to
// what they were before it came.
int OpenSockets() {
  int count = 0;
  for (const QString& fd : QDir("/proc/self/fd").entryList(QDir::System | QDir::NoDotAndDotDot)) {
    char target[64] = {};
    const ssize_t length = ::readlink(QFile::encodeName("/proc/self/fd/" + fd).constData(), target, sizeof target - 1);
    if (length > 0 && QByteArray(target, length).startsWith("socket:")) ++count;
  }
  return count;
}

// A caller's socket closed with a reset, as a killed client or a dropped link leaves it.
void Reset(QAbstractSocket& socket) {
  const linger now{1, 0};
  ::setsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
  socket.abort();
}

struct Doors {
  quint16 web = 0;
  bool tls = false;
  int telnet = 0;  // channel 1's port
  QByteArray cookie;
};

// A connected caller on a door of the station (which may have let it go again already).
std::unique_ptr<QTcpSocket> Call(quint16 port, bool tls) {
  std::unique_ptr<QTcpSocket> socket;
  bool connected = false;
  if (tls) {
    auto* ssl = new QSslSocket;
    ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.reset(ssl);
    QObject::connect(ssl, &QSslSocket::encrypted, [&] { connected = true; });
    ssl->connectToHostEncrypted("127.0.0.1", port);
  } else {
    socket = std::make_unique<QTcpSocket>();
    QObject::connect(socket.get(), &QTcpSocket::connected, [&] { connected = true; });
    socket->connectToHost(QHostAddress::LocalHost, port);
  }
  EXPECT_TRUE(Until([&] { return connected; }));
  socket->disconnect();
  return socket;
}

// Reads until the text has come (or the station let the caller go).
bool Heard(QTcpSocket& socket, QByteArray& in, const QByteArray& text) {
  return Until([&] {
    in += socket.readAll();
    return in.contains(text) || socket.state() == QAbstractSocket::UnconnectedState;
  }) && in.contains(text);
}

QByteArray Upgrade(quint16 port, const QByteArray& cookie) {
  return "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nCookie: " + cookie + "\r\n\r\n";
}

struct AbortCase {
  const char* name;
  std::function<void(const Doors&)> caller;
};

const AbortCase kAbortCases[] = {
    {"telnet: a caller resets while typing the code",
     [](const Doors& d) {
       auto s = Call(static_cast<quint16>(d.telnet), false);
       QByteArray in;
       ASSERT_TRUE(Heard(*s, in, "authentication code :"));
       s->write("Wri");
       s->flush();
       ASSERT_TRUE(Heard(*s, in, "***"));
       Reset(*s);
     }},
    {"telnet: a writer resets while its text goes out",
     [](const Doors& d) {
       auto s = Call(static_cast<quint16>(d.telnet + 1), false);
       QByteArray in;
       ASSERT_TRUE(Heard(*s, in, "authentication code :"));
       s->write("Writer\r\n");
       ASSERT_TRUE(Heard(*s, in, "-----\r\n"));
       s->write("cq cq cq de the test, a line long enough to be on the air when the caller goes\r\n");
       ASSERT_TRUE(Heard(*s, in, "cq"));  // the echo: the channel transmits
       Reset(*s);
     }},
    {"telnet: a caller turned away from a busy channel resets",
     [](const Doors& d) {
       auto holder = Call(static_cast<quint16>(d.telnet + 2), false);
       QByteArray in;
       ASSERT_TRUE(Heard(*holder, in, "authentication code :"));
       auto second = Call(static_cast<quint16>(d.telnet + 2), false);
       Reset(*second);
       Reset(*holder);
     }},
    {"web: a request head half sent, then a reset",
     [](const Doors& d) {
       auto s = Call(d.web, d.tls);
       s->write("GET /api/status HTTP/1.1\r\nHo");
       s->flush();
       Reset(*s);
     }},
    {"web: a whole request, then a reset before the answer",
     [](const Doors& d) {
       auto s = Call(d.web, d.tls);
       s->write("GET /api/status HTTP/1.1\r\nHost: x\r\nCookie: " + d.cookie + "\r\n\r\n");
       s->flush();
       Reset(*s);
     }},
    {"web: a body far beyond its length, which the station cuts off",
     [](const Doors& d) {
       auto s = Call(d.web, d.tls);
       s->write("POST /api/login HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n" + QByteArray(64 * 1024, 'x'));
       EXPECT_TRUE(Until([&] {
         s->readAll();
         return s->state() == QAbstractSocket::UnconnectedState;
       }));
     }},
    {"events: the upgrade sent, then a reset before the switch",
     [](const Doors& d) {
       auto s = Call(d.web, d.tls);
       s->write(Upgrade(d.web, d.cookie));
       s->flush();
       Reset(*s);
     }},
    {"events: an open events socket reset",
     [](const Doors& d) {
       auto s = Call(d.web, d.tls);
       s->write(Upgrade(d.web, d.cookie));
       QByteArray in;
       ASSERT_TRUE(Heard(*s, in, "\r\n\r\n"));
       ASSERT_TRUE(in.startsWith("HTTP/1.1 101"));
       ASSERT_TRUE(Heard(*s, in, "\"status\""));  // the first message: the station holds it as a client
       Reset(*s);
     }},
    {"events: a page's events socket closed by its browser",
     [](const Doors& d) {
       QWebSocket socket;
       if (d.tls) {
         QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
         ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
         socket.setSslConfiguration(ssl);
       }
       bool status = false;
       QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& m) { status |= m.contains("status"); });
       QNetworkRequest request(QUrl(QString("%1://127.0.0.1:%2/api/events").arg(d.tls ? "wss" : "ws").arg(d.web)));
       request.setRawHeader("Cookie", d.cookie);
       socket.open(request);
       ASSERT_TRUE(Until([&] { return status; }));
       socket.abort();
     }},
};

void CallersWhoBreakOff(bool tls) {
  QTemporaryDir certs;
  if (tls) {
    ASSERT_TRUE(MakeCertificate(certs.path())) << "openssl req failed";
  }
  const int telnet = testkit::FreeTelnetBase();
  ASSERT_NE(telnet, 0);
  WebRig web(
      [&](StationOptions& o) {
        if (tls) {
          o.webCert = (certs.path() + "/cert.pem").toStdString();
          o.webKey = (certs.path() + "/key.pem").toStdString();
        }
      },
      [&](AssemblyWiring& doors) {
        doors.telnetPortBase = telnet;
        doors.telnetAddress = "127.0.0.1";
      });
  web.rig.WriteFile("PASSWORD.ini", "Writer 0xFFFFFFFF\n");
  ASSERT_NE(web.station().Web(), nullptr);
  Doors doors{web.web().Port(), tls, telnet, web.SignedIn("admin").cookie};
  web.station().OnRun();
  ASSERT_TRUE(testkit::WaitForListenPorts(web.station(), 30000));
  QtMessages messages;
  for (const AbortCase& c : kAbortCases) {
    SCOPED_TRACE(c.name);
    const int before = OpenSockets();
    c.caller(doors);
    // The station has let the caller go, and has said nothing meanwhile.
    EXPECT_TRUE(Until([&] {
      web.station().DrainEngineEvents();
      return OpenSockets() <= before;
    })) << OpenSockets() << " sockets open, " << before << " before";
    const QStringList said = messages.Take();
    EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
  }
  web.rig.Stop();
  const QStringList said = messages.Take();
  EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
}

TEST(WebAborts, CallersWhoBreakOffLeaveQtNothingToSay) { CallersWhoBreakOff(false); }
TEST(WebAborts, CallersWhoBreakOffOverTlsLeaveQtNothingToSay) { CallersWhoBreakOff(true); }

}  // namespace
}  // namespace tarnvik
