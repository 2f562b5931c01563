// The events socket: messages, spectrum rows, rights, and clients that do not read.
#include <QJsonArray>
#include <QProcess>
#include <QWebSocket>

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
