// The events socket: messages, spectrum rows, rights, and clients that do not read.
#include <netinet/in.h>
#include <sys/socket.h>

#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebSocket>
#include <algorithm>
#include <memory>

#include "web/web_events.h"
#include "web_rig.h"

namespace tarnvik {
namespace {

struct EventsClient {
  QWebSocket socket;
  QList<QJsonObject> messages;
  QList<QByteArray> rows;
  bool closed = false;

  EventsClient(const WebClient& c, bool tls = false) {
    QObject::connect(&socket, &QWebSocket::textMessageReceived,
                     [this](const QString& m) { messages << QJsonDocument::fromJson(m.toUtf8()).object(); });
    QObject::connect(&socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray& b) { rows << b; });
    QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
    if (tls) {
      QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
      ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
      socket.setSslConfiguration(ssl);
    }
    QNetworkRequest request(QUrl(QString("%1://127.0.0.1:%2/api/events").arg(tls ? "wss" : "ws").arg(c.port)));
    if (!c.cookie.isEmpty()) request.setRawHeader("Cookie", c.cookie);
    socket.open(request);
  }
  bool Has(const QString& type, const std::function<bool(const QJsonObject&)>& test = {}) const {
    for (const QJsonObject& m : messages)
      if (m.value("type").toString() == type && (!test || test(m))) return true;
    return false;
  }
};

QByteArray Upgrade(quint16 port, const QByteArray& cookie, const QByteArray& origin = {}) {
  QByteArray r = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                 "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  if (!cookie.isEmpty()) r += "Cookie: " + cookie + "\r\n";
  if (!origin.isEmpty()) r += "Origin: " + origin + "\r\n";
  return r + "\r\n";
}

TEST(WebEvents, WithoutASessionTheUpgradeIsRefused) {
  WebRig web;
  const quint16 port = web.web().Port();
  EXPECT_EQ(RawHttp(port, Upgrade(port, {})).status, 401);
  EXPECT_EQ(RawHttp(port, Upgrade(port, "tarnvik_session=" + QByteArray(64, 'f'))).status, 401);
  const WebClient c = web.SignedIn("viewer");
  // Another site's page may not use our cookie.
  EXPECT_EQ(RawHttp(port, Upgrade(port, c.cookie, "http://evil.example")).status, 403);
  EXPECT_EQ(web.web().Events().Count(), 0);
  EventsClient events(c);
  EXPECT_TRUE(Until([&] { return events.Has("status"); }));
  EXPECT_EQ(web.web().Events().Count(), 1);
}

TEST(WebEvents, StatusLogChannelPeakAndSpectrumRows) {
  WebRig web;
  WebClient admin = web.SignedIn("admin");
  WebClient viewer = web.SignedIn("viewer");
  EventsClient all(admin);
  EventsClient some(viewer);
  ASSERT_TRUE(Until([&] { return all.Has("status") && some.Has("status"); }));
  EXPECT_EQ(all.messages.front().value("status").toObject().value("channels").toArray().size(), 16);
  EXPECT_EQ(some.messages.front().value("status").toObject().value("channels").toArray().size(), 4);

  web.station().Log().WriteLog("a line for the page <b>");
  EXPECT_TRUE(Until([&] {
    return all.Has("log", [](const QJsonObject& m) {
      return m.value("line").toObject().value("text").toString() == "a line for the page <b>";
    });
  }));

  ASSERT_EQ(admin.Request("POST", "/api/run").status, 200);
  // Run changes the status; the mix gives peaks and spectrum rows.
  EXPECT_TRUE(Until([&] {
    return all.Has("status", [](const QJsonObject& m) { return m.value("status").toObject().value("running").toBool(); });
  }));
  ASSERT_TRUE(Until([&] { return web.station().ChannelControls()[4].Available(); }));
  ASSERT_EQ(admin.Request("POST", "/api/channels/5/on").status, 200);
  EXPECT_TRUE(Until([&] {
    return all.Has("channel", [](const QJsonObject& m) {
      const QJsonObject ch = m.value("channel").toObject();
      return ch.value("n").toInt() == 5 && ch.value("txOn").toBool() && ch.value("write").toBool();
    });
  }));
  EXPECT_TRUE(Until([&] { return all.Has("peak") && all.rows.size() >= 3; }, 30000));
  // The clock comes with the meter, so a page's clock moves between status messages.
  EXPECT_TRUE(all.Has("peak", [](const QJsonObject& m) { return m.value("clock").isString(); }));
  // Channel 5 is not the viewer's to see.
  EXPECT_FALSE(some.Has("channel", [](const QJsonObject& m) { return m.value("channel").toObject().value("n").toInt() == 5; }));
  ASSERT_TRUE(Until([&] { return some.rows.size() >= 1; }));

  // A row: bins over 0 .. rate/2; once the carrier of channel 5 (1400 Hz) is up, it
  // stands high above the floor and far from every other carrier.
  auto level = [](const QByteArray& row, double hz) {
    const int bins = static_cast<int>(row.size());
    const int at = static_cast<int>(std::lround(hz / 4000.0 * (bins - 1)));
    int best = 0;
    for (int i = std::max(0, at - 3); i <= std::min(bins - 1, at + 3); ++i)
      best = std::max(best, static_cast<int>(static_cast<unsigned char>(row[i])));
    return best;
  };
  EXPECT_TRUE(Until([&] { return level(all.rows.back(), 1400) > 150; }, 30000));
  const QByteArray row = all.rows.back();
  EXPECT_EQ(row.size(), 1025);  // 2048-point frames at 8000 Hz
  EXPECT_LT(level(row, 3500), level(row, 1400) - 60);

  ASSERT_EQ(admin.Request("POST", "/api/stop").status, 200);
  EXPECT_TRUE(Until([&] { return !web.station().Running(); }));
}

TEST(WebEvents, AClientThatDoesNotReadIsDroppedAndTheStationGoesOn) {
  WebRig web;
  WebClient admin = web.SignedIn("admin");
  ASSERT_EQ(admin.Request("POST", "/api/run").status, 200);
  EventsClient reader(admin);
  // A client that does the handshake and then never reads another byte.
  QTcpSocket stalled;
  stalled.setReadBufferSize(4096);
  stalled.connectToHost(QHostAddress::LocalHost, web.web().Port());
  ASSERT_TRUE(Until([&] { return stalled.state() == QAbstractSocket::ConnectedState; }));
  stalled.write(Upgrade(web.web().Port(), admin.cookie));
  ASSERT_TRUE(Until([&] { return web.web().Events().Count() == 2 && reader.Has("status"); }));
  // Rows far faster than any client takes them: the server's queue for the stalled one
  // passes its bound and it goes; every call returns at once.
  const QByteArray row(4096, '\x80');
  int sent = 0;
  ASSERT_TRUE(Until([&] {
    web.web().SpectrumRow(row);
    ++sent;
    return web.web().Events().Dropped() == 1;
  }, 60000));
  EXPECT_TRUE(Until([&] { return web.web().Events().Count() == 1; }));
  EXPECT_TRUE(web.LogHas("Web events: admin from 127.0.0.1 dropped - it does not take what it is sent"));
  EXPECT_TRUE(web.station().Running());
  EXPECT_FALSE(web.station().EngineEnded());
  // The reader still gets what is sent.
  const int before = static_cast<int>(reader.rows.size());
  EXPECT_TRUE(Until([&] { return reader.rows.size() > before || reader.rows.size() >= sent; }));
  EXPECT_FALSE(reader.closed);
  ASSERT_EQ(admin.Request("POST", "/api/stop").status, 200);
  EXPECT_TRUE(Until([&] { return !web.station().Running(); }));
}

// An events client that takes the handshake's answer and then never reads another byte:
// its socket has a small receive buffer of the kernel's and of Qt's, so that what the
// server sends it waits on the server's side. Plain or TLS.
class StalledClient {
 public:
  StalledClient(quint16 port, const QByteArray& cookie, bool tls) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (tls) {
      auto* ssl = new QSslSocket;
      ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
      socket_.reset(ssl);
    } else {
      socket_ = std::make_unique<QTcpSocket>();
    }
    socket_->setReadBufferSize(4096);
    connected_ = connected_ && socket_->setSocketDescriptor(fd);
    if (tls) static_cast<QSslSocket*>(socket_.get())->startClientEncryption();
    upgrade_ = Upgrade(port, cookie);
  }
  // True once the server has answered 101; nothing is read after that.
  bool Upgraded() {
    return connected_ && Until([&] {
             auto* ssl = qobject_cast<QSslSocket*>(socket_.get());
             if (!sent_ && (!ssl || ssl->isEncrypted())) {
               socket_->write(upgrade_);
               sent_ = true;
             }
             if (!head_.contains("\r\n\r\n")) head_ += socket_->read(1);
             return head_.contains("\r\n\r\n");
           }) && head_.startsWith("HTTP/1.1 101");
  }
  // Masked ping frames with a full payload, as many as the socket takes without more
  // than a little waiting in the client itself; the count sent.
  qint64 Ping(qint64 frames) {
    static const QByteArray frame = [] {
      QByteArray f("\x89\xfd\x12\x34\x56\x78", 6);
      for (int i = 0; i < 125; ++i) f += static_cast<char>('p' ^ "\x12\x34\x56\x78"[i % 4]);
      return f;
    }();
    qint64 sent = 0;
    while (sent < frames && socket_->bytesToWrite() < 64 * 1024) {
      socket_->write(frame);
      ++sent;
    }
    return sent;
  }
 private:
  std::unique_ptr<QTcpSocket> socket_;
  QByteArray upgrade_;
  QByteArray head_;
  bool connected_ = false;
  bool sent_ = false;
};

struct TransportCase {
  const char* name;
  bool tls;
};

// What waits for one client, wherever it waits, stays near its bound: the bound and a
// few of the pieces a client's input is read in.
constexpr qint64 kPendingBound = WebEvents::kMaxPending + 4 * WebEvents::kReadBuffer;

// A client that floods pings and reads nothing fills only what its pongs may take, and
// goes; one that reads gets every pong and stays. Plain and over TLS, with the station
// stopped, so that pongs are all the server sends.
TEST(WebEvents, AClientThatFloodsPingsAndDoesNotReadIsDroppedAtTheBound) {
  QTemporaryDir certs;
  ASSERT_TRUE(MakeCertificate(certs.path())) << "openssl req failed";
  for (const TransportCase& c : {TransportCase{"plain", false}, TransportCase{"TLS", true}}) {
    SCOPED_TRACE(c.name);
    WebRig web([&](StationOptions& o) {
      if (!c.tls) return;
      o.webCert = (certs.path() + "/cert.pem").toStdString();
      o.webKey = (certs.path() + "/key.pem").toStdString();
    });
    ASSERT_EQ(web.web().Tls(), c.tls);
    const WebClient admin = web.SignedIn("admin");
    EventsClient reader(admin, c.tls);
    ASSERT_TRUE(Until([&] { return reader.Has("status"); }));
    StalledClient flood(web.web().Port(), admin.cookie, c.tls);
    ASSERT_TRUE(flood.Upgraded());
    ASSERT_TRUE(Until([&] { return web.web().Events().Count() == 2; }));

    qint64 pings = 0;
    qint64 largest = 0;
    constexpr qint64 kMostPings = (16 << 20) / 131;  // 16 MiB of them
    while (web.web().Events().Dropped() == 0 && pings < kMostPings) {
      pings += flood.Ping(kMostPings - pings);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      largest = std::max(largest, web.web().Events().LargestPending());
    }
    EXPECT_EQ(web.web().Events().Dropped(), 1) << pings << " pings sent";
    EXPECT_LE(largest, kPendingBound);
    EXPECT_GT(largest, WebEvents::kMaxPending / 2) << "what was answered waited on the server's side";
    EXPECT_TRUE(Until([&] { return web.web().Events().Count() == 1; }));
    EXPECT_TRUE(web.LogHas("Web events: admin from 127.0.0.1 dropped - it does not take what it is sent"));

    // The reader's pings are answered, every one, and it stays.
    int pongs = 0;
    QObject::connect(&reader.socket, &QWebSocket::pong, [&pongs] { ++pongs; });
    for (int i = 0; i < 200; ++i) reader.socket.ping("are you there");
    EXPECT_TRUE(Until([&] { return pongs == 200; }));
    EXPECT_FALSE(reader.closed);
    EXPECT_EQ(web.web().Events().Count(), 1);
  }
}

// Over TLS as over plain HTTP: a client that never reads is dropped once 256 KiB wait
// for it, counting what the TLS layer and the kernel hold; the station never waits.
TEST(WebTls, AClientThatDoesNotReadIsDroppedAtTheBound) {
  QTemporaryDir certs;
  ASSERT_TRUE(MakeCertificate(certs.path())) << "openssl req failed";
  WebRig web([&](StationOptions& o) {
    o.webCert = (certs.path() + "/cert.pem").toStdString();
    o.webKey = (certs.path() + "/key.pem").toStdString();
  });
  const WebClient admin = web.SignedIn("admin");
  EventsClient reader(admin, true);
  ASSERT_TRUE(Until([&] { return reader.Has("status"); }));
  StalledClient stalled(web.web().Port(), admin.cookie, true);
  ASSERT_TRUE(stalled.Upgraded());
  ASSERT_TRUE(Until([&] { return web.web().Events().Count() == 2; }));
  const QByteArray row(4096, '\x80');
  qint64 largest = 0;
  int sent = 0;
  ASSERT_TRUE(Until([&] {
    web.web().SpectrumRow(row);
    ++sent;
    largest = std::max(largest, web.web().Events().LargestPending());
    return web.web().Events().Dropped() == 1;
  }, 60000)) << sent << " rows sent";
  EXPECT_LE(largest, kPendingBound + row.size());
  EXPECT_TRUE(Until([&] { return web.web().Events().Count() == 1; }));
  EXPECT_TRUE(web.LogHas("Web events: admin from 127.0.0.1 dropped - it does not take what it is sent"));
  // The reader still gets what is sent.
  const qsizetype before = reader.rows.size();
  web.web().SpectrumRow(row);
  EXPECT_TRUE(Until([&] { return reader.rows.size() > before; }));
  EXPECT_FALSE(reader.closed);
}

TEST(WebTls, LoginCookieIsSecureAndEventsRunOverTls) {
  QTemporaryDir certs;
  ASSERT_TRUE(MakeCertificate(certs.path())) << "openssl req failed";
  WebRig web([&](StationOptions& o) {
    o.webCert = (certs.path() + "/cert.pem").toStdString();
    o.webKey = (certs.path() + "/key.pem").toStdString();
  });
  ASSERT_NE(web.station().Web(), nullptr);
  EXPECT_TRUE(web.web().Tls());
  EXPECT_TRUE(web.LogHas("Web console on https://127.0.0.1:"));
  WebClient c = web.Client();
  EXPECT_EQ(c.Request("GET", "/").status, 200);
  const HttpReply login = c.Login("admin", "admin-password");
  ASSERT_EQ(login.status, 200);
  EXPECT_TRUE(login.Header("set-cookie").contains("; Secure"));
  EXPECT_EQ(c.Request("GET", "/api/status").status, 200);
  // Plain HTTP to the TLS port gets nothing.
  EXPECT_EQ(RawHttp(web.web().Port(), "GET / HTTP/1.1\r\nHost: x\r\n\r\n").status, 0);
  EventsClient events(c, true);
  EXPECT_TRUE(Until([&] { return events.Has("status"); }));
}

}  // namespace
}  // namespace tarnvik
