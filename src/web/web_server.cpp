/*
 * Starts the web console's port and routes each connection the listener has checked: a plain
 * request goes through WebHttp to the API and its connection ends with the answer, an upgrade goes
 * through Upgrade to the WebSocket server and on to events_. Listen settles TLS first, since the
 * listener needs the configuration, and builds the servers only after that. Because the WebSocket
 * server hands back a new object that knows nothing of the sign-in, upgrading_ carries the user
 * across the handshake, keyed by peer address and port.
 */
#include "web/web_server.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHttpServerRequest>
#include <QMetaEnum>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include "web/web_listener.h"
#include "web/web_station.h"

namespace tarnvik {

// Qt's HTTP server parses each request the listener has passed; the API answers it and
// the connection ends (one request per connection).
class WebHttp : public QAbstractHttpServer {
 public:
  WebHttp(WebApi& api, bool tls) : api_(api), tls_(tls) {}

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
    // The mark is a property of the socket, so it lasts as long as the connection; unset, it reads
    // as false and lets the first request through.
    if (socket->property("answered").toBool()) {
      socket->abort();  // a second request on the connection: not ours to take
      return true;
    }
    socket->setProperty("answered", true);
    WebRequest r;
    // The enumerator's name gives the method: Get becomes "Get", then "GET", the spelling the
    // checks on the method use.
    r.method = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(static_cast<int>(request.method()));
    r.method = r.method.toUpper();
    // Path and query stay percent-encoded, so an encoded slash or ampersand is still distinct from
    // a separator when the API gets them.
    r.path = request.url().path(QUrl::FullyEncoded).toUtf8();
    r.query = request.url().query(QUrl::FullyEncoded).toUtf8();
    for (const auto& h : request.headers()) r.headers.append({h.first.toLower(), h.second});
    r.body = request.body();
    r.peer = WebPeerText(request.remoteAddress());
    r.tls = tls_;
    // Handle gives its answer at once and the whole response is queued before the close begins;
    // disconnectFromHost sends what is queued first.
    socket->write(SerialiseWebResponse(api_.Handle(r), r.method == "HEAD"));
    CloseAfterWrite(socket);
    return true;
  }
  void missingHandler(const QHttpServerRequest&, QTcpSocket* socket) override {
    AnswerAndClose(socket, 404, "no such page");
  }

 private:
  WebApi& api_;
  bool tls_;
};

// Members are initialised in the order the header declares them: usersFile_ is copied before the
// string is moved into api_, and events_ comes after the api_ it refers to. Reordering the
// declarations would break both.
WebServer::WebServer(WebStation& station, QString usersFile, QObject* parent)
    : QObject(parent), station_(station), usersFile_(usersFile), api_(station, std::move(usersFile)), events_(api_) {}

// Defined here because the unique_ptr to WebHttp needs the complete type to delete it, and the
// header only declares it.
WebServer::~WebServer() = default;

std::optional<QSslConfiguration> WebServer::LoadTls(const WebServerSettings& settings, QString& why) {
  QFile certFile(settings.certFile), keyFile(settings.keyFile);
  if (!certFile.open(QIODevice::ReadOnly)) {
    why = "cannot read the certificate " + settings.certFile;
    return std::nullopt;
  }
  if (!keyFile.open(QIODevice::ReadOnly)) {
    why = "cannot read the key " + settings.keyFile;
    return std::nullopt;
  }
  // The file may hold several certificates; the server's own must come first, with any
  // intermediates after it.
  const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
  const QByteArray keyBytes = keyFile.readAll();
  // A PEM key is loaded by its algorithm, so RSA is tried first and EC when that gives a null key.
  QSslKey key(keyBytes, QSsl::Rsa, QSsl::Pem);
  if (key.isNull()) key = QSslKey(keyBytes, QSsl::Ec, QSsl::Pem);
  if (chain.isEmpty() || chain.front().isNull()) {
    why = settings.certFile + " holds no PEM certificate";
    return std::nullopt;
  }
  if (key.isNull()) {
    why = settings.keyFile + " holds no PEM private key (RSA or EC, unencrypted)";
    return std::nullopt;
  }
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificateChain(chain);
  tls.setPrivateKey(key);
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);
  tls.setProtocol(QSsl::TlsV1_2OrLater);
  return tls;
}

QString WebServer::Listen(const WebServerSettings& settings) {
  // One file name alone already counts as wanting TLS. With only a certificate set, the start is
  // refused below instead of falling back to plain HTTP.
  const bool wantTls = !settings.certFile.isEmpty() || !settings.keyFile.isEmpty();
  std::optional<QSslConfiguration> tls;
  if (wantTls) {
    if (settings.certFile.isEmpty() || settings.keyFile.isEmpty())
      return "*Err Web console: TLS needs both --web-cert and --web-key - not started";
    if (!QSslSocket::supportsSsl()) return "*Err Web console: this Qt has no TLS backend - not started";
    QString why;
    tls = LoadTls(settings, why);
    if (!tls) return "*Err Web console: " + why + " - not started";
  } else if (!IsLoopbackWebAddress(settings.address) && !settings.insecure) {
    return "*Err Web console: plain HTTP listens on loopback addresses only; " + settings.address.toString() +
           " needs --web-cert and --web-key, or --web-insecure - not started";
  }
  WebApi::StaticNames();  // the table of the page's files, once, before the first request
  http_ = std::make_unique<WebHttp>(api_, tls.has_value());
  listener_ = new WebListener(tls, WebApi::kMaxBody, http_.get());
  if (!listener_->listen(settings.address, settings.port)) {
    const QString why = listener_->errorString();
    // The listener is a child of http_ and is deleted with it, so its error text is taken first.
    // The pointer is cleared because Port and Tls test it.
    http_.reset();
    listener_ = nullptr;
    return QString("*Err Web console cannot listen on %1 port %2: %3").arg(settings.address.toString()).arg(settings.port).arg(why);
  }
  // The HTTP server must be given a server that is already listening, so this follows listen. From
  // here on it takes the sockets that the listener's Pass queues.
  http_->bind(listener_);
  // Non-secure even with TLS: the listener has already encrypted the socket it hands over, and a
  // second TLS handshake inside it would fail.
  sockets_ = new QWebSocketServer("tarnvik", QWebSocketServer::NonSecureMode, this);
  connect(listener_, &WebListener::upgradeRequested, this, &WebServer::Upgrade);
  connect(sockets_, &QWebSocketServer::newConnection, this, [this] {
    while (QWebSocket* socket = sockets_->nextPendingConnection()) {
      const auto key = qMakePair(socket->peerAddress(), socket->peerPort());
      const auto it = std::find_if(upgrading_.begin(), upgrading_.end(), [&](const Upgrading& u) { return u.peer == key; });
      // Without an entry there is no known user, for instance when newer upgrades have pushed it
      // out of the list, so the socket is dropped.
      if (it == upgrading_.end()) {
        socket->abort();
        socket->deleteLater();
        continue;
      }
      // Copied first, because erase invalidates the iterator.
      const Upgrading upgraded = *it;
      upgrading_.erase(it);
      events_.Add(socket, upgraded.transport, upgraded.user);
    }
  });
  // An IPv6 address needs brackets to set it apart from the port, as in [::1]:8080. Port() is
  // asked, not the settings, so that port 0 shows the port really taken.
  QString where = (settings.address.protocol() == QAbstractSocket::IPv6Protocol ? "[" + settings.address.toString() + "]"
                                                                                 : settings.address.toString()) +
                  ":" + QString::number(Port());
  QString line = QString("Web console on %1://%2").arg(tls ? "https" : "http", where);
  if (!tls) {
    line += IsLoopbackWebAddress(settings.address)
                ? " (plain HTTP, this machine only: use TLS, an SSH tunnel or a reverse proxy to reach it from elsewhere)"
                : " (plain HTTP on the network as --web-insecure asks: passwords and cookies travel in clear)";
  }
  if (ReadWebUsers(usersFile_).isEmpty()) line += "; no users in " + QString(kWebUsersFile) + " yet (--web-user)";
  station_.WriteLog(line.toLatin1());
  return {};
}

quint16 WebServer::Port() const { return listener_ ? listener_->serverPort() : 0; }
bool WebServer::Tls() const { return listener_ && listener_->Tls(); }

// The listener has dropped its own handlers and the head timer by now, and has only peeked at the
// head, so the WebSocket server can still read the whole handshake from the socket. Each refusal
// must answer and close the socket here.
void WebServer::Upgrade(QTcpSocket* socket, const WebRequestHead& head) {
  WebRequest r;
  r.method = head.method;
  // The query is cut off: "/api/events?x=1" gives "/api/events", and a target without '?' is taken
  // whole.
  r.path = head.target.left(head.target.indexOf('?') < 0 ? head.target.size() : head.target.indexOf('?'));
  r.headers = head.headers;
  r.peer = WebPeerText(socket->peerAddress());
  r.tls = Tls();
  if (r.path != "/api/events" || head.method != "GET") {
    AnswerAndClose(socket, 404, "no such endpoint");
    return;
  }
  // A page of another site must not open the socket with our cookie.
  const QByteArray origin = head.Header("origin");
  // Browsers send Origin with a WebSocket handshake; a client that sends none passes on to the
  // sign-in check.
  if (!origin.isEmpty()) {
    const QByteArray host = head.Header("host");
    const QByteArray afterScheme = origin.mid(origin.indexOf("://") + 3);
    if (origin.indexOf("://") < 0 || afterScheme != host) {
      AnswerAndClose(socket, 403, "the events socket is for this site's page only");
      return;
    }
  }
  const std::optional<WebUser> user = api_.Authenticate(r);
  if (!user) {
    AnswerAndClose(socket, 401, "not signed in");
    return;
  }
  // A handshake that never completes leaves its entry; a few are kept, not all.
  if (upgrading_.size() >= WebEvents::kMaxClients) upgrading_.removeFirst();
  // The entry must be there before handleConnection, since the newConnection handler looks it up
  // to learn the user.
  upgrading_.append({qMakePair(socket->peerAddress(), socket->peerPort()), socket, *user});
  // Takes the socket away from the listener, its parent so far, as the WebSocket server takes it
  // over.
  socket->setParent(nullptr);
  sockets_->handleConnection(socket);
}

}  // namespace tarnvik
