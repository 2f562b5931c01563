#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QProcess>
#include <QSslSocket>
#include <QTcpSocket>
#include <functional>

#include <gtest/gtest.h>

#include "../station/station_rig.h"
#include "web/web_server.h"
#include "web/web_users.h"

namespace tarnvik {

// One answer of the server, as it came over the socket.
struct HttpReply {
  int status = 0;
  QList<QPair<QByteArray, QByteArray>> headers;  // names in lower case
  QByteArray body;
  // Returns the first match, and name must be given in lower case because the stored names are. A
  // missing header and an empty one both come back empty.
  QByteArray Header(const QByteArray& name) const {
    for (const auto& h : headers)
      if (h.first == name) return h.second;
    return {};
  }
  // A body that is not a JSON object gives an empty object, so lookups then yield default values.
  QJsonObject Json() const { return QJsonDocument::fromJson(body).object(); }
};

// Runs the event loop until done() or a generous bound (a hang fails, never passes).
inline bool Until(const std::function<bool()>& done, int boundMs = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > boundMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Sends raw bytes, reads until the server closes: one request per connection.
inline HttpReply RawHttp(quint16 port, const QByteArray& bytes, bool tls = false,
                         const QHostAddress& host = QHostAddress(QHostAddress::LocalHost)) {
  std::unique_ptr<QTcpSocket> socket;
  if (tls) {
    auto* ssl = new QSslSocket;
    ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.reset(ssl);
    ssl->connectToHostEncrypted("127.0.0.1", port);
  } else {
    socket = std::make_unique<QTcpSocket>();
    // A host other than loopback would ask the system's proxy settings first, on a thread
    // of Qt's own.
    socket->setProxy(QNetworkProxy::NoProxy);
    socket->connectToHost(host, port);
  }
  QByteArray in;
  bool sent = false;
  Until([&] {
    if (!sent && socket->state() == QAbstractSocket::ConnectedState &&
        (!tls || static_cast<QSslSocket*>(socket.get())->isEncrypted())) {
      socket->write(bytes);
      sent = true;
    }
    in += socket->readAll();
    // A socket that switched protocols stays open: its head is the answer.
    if (in.startsWith("HTTP/1.1 101") && in.contains("\r\n\r\n")) return true;
    return sent && socket->state() == QAbstractSocket::UnconnectedState;
  });
  in += socket->readAll();
  HttpReply reply;
  const qsizetype end = in.indexOf("\r\n\r\n");
  if (end < 0) return reply;
  const QList<QByteArray> lines = in.left(end).split('\n');
  const QList<QByteArray> first = lines[0].split(' ');
  if (first.size() >= 2) reply.status = first[1].toInt();
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon > 0) reply.headers.append({lines[i].left(colon).toLower(), lines[i].mid(colon + 1).trimmed()});
  }
  reply.body = in.mid(end + 4);
  return reply;
}

// A browser's worth of state: the cookie and the CSRF token.
struct WebClient {
  quint16 port = 0;
  bool tls = false;
  QByteArray cookie;  // "tarnvik_session=..."
  QByteArray csrf;

  HttpReply Request(const QByteArray& method, const QByteArray& path, const QByteArray& body = {},
                    QList<QPair<QByteArray, QByteArray>> extra = {}) const {
    QByteArray r = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    if (!cookie.isEmpty()) r += "Cookie: " + cookie + "\r\n";
    if (!csrf.isEmpty()) r += "X-CSRF-Token: " + csrf + "\r\n";
    for (const auto& h : extra) r += h.first + ": " + h.second + "\r\n";
    // POST and PUT state a length even when the body is empty, giving Content-Length: 0.
    if (!body.isEmpty() || method == "POST" || method == "PUT")
      r += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    r += "\r\n" + body;
    return RawHttp(port, r, tls);
  }
  HttpReply Login(const QByteArray& user, const QByteArray& password) {
    const HttpReply reply = Request("POST", "/api/login",
                                    QJsonDocument(QJsonObject{{"user", QString(user)}, {"password", QString(password)}})
                                        .toJson(QJsonDocument::Compact));
    if (reply.status == 200) {
      const QByteArray set = reply.Header("set-cookie");
      // Keeps only the name=value pair: "tarnvik_session=ab; Path=/" becomes "tarnvik_session=ab",
      // the form a Cookie header takes.
      cookie = set.left(set.indexOf(';'));
      csrf = reply.Json().value("csrf").toString().toLatin1();
    }
    return reply;
  }
};

// A certificate of our own, made with the openssl tool for this run.
inline bool MakeCertificate(const QString& dir) {
  QProcess openssl;
  openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "/key.pem", "-out",
                            dir + "/cert.pem", "-days", "2", "-subj", "/CN=127.0.0.1"});
  return openssl.waitForFinished(60000) && openssl.exitCode() == 0;
}

inline void AddUser(const QString& usersFile, const QByteArray& name, const QByteArray& password, std::uint32_t mask,
                    bool admin) {
  WebUser user{name, HashWebPassword(password), mask, admin};
  QString why;
  ASSERT_TRUE(StoreWebUser(usersFile, user, why)) << why.toStdString();
}

// A station with a web console on 127.0.0.1 and three users: admin (every channel),
// viewer (sees channels 1 to 4, writes none), writer (sees and writes channel 1).
struct WebRig {
  explicit WebRig(std::function<void(StationOptions&)> adjust = {}, std::function<void(AssemblyWiring&)> doors = {})
      : rig(nullptr, {}, std::move(doors)) {
    AddUser(UsersFile(), "admin", "admin-password", 0xFFFFFFFFu, true);
    AddUser(UsersFile(), "viewer", "viewer-password", 0x0000000Fu, false);
    AddUser(UsersFile(), "writer", "writer-password", 0x00010001u, false);
    // A file channel 1 may be given as its next entry.
    rig.WriteFile("Channel-1/NEWS.TXT", "news");
    StationOptions options;
    options.webAddress = "127.0.0.1:0";
    options.telnetPortBase = 0;
    if (adjust) adjust(options);
    rig.station->Initialise(options);
  }
  StationAssembly& station() { return *rig.station; }
  StationModel& model() { return rig.station->Model(); }
  QString UsersFile() const { return rig.files.Path(kWebUsersFile); }
  WebServer& web() { return *rig.station->Web(); }
  WebClient Client() { return WebClient{web().Port(), web().Tls(), {}, {}}; }
  WebClient SignedIn(const QByteArray& user) {
    WebClient c = Client();
    EXPECT_EQ(c.Login(user, user + "-password").status, 200);
    return c;
  }
  bool LogHas(const QString& text) {
    for (const QString& line : rig.station->Log().Recent())
      if (line.contains(text)) return true;
    return false;
  }

  StationRig rig;
};

}  // namespace tarnvik
