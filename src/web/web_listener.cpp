#include "web/web_listener.h"

#include <QSslSocket>
#include <QTimer>

#include "web/web_http.h"

namespace tarnvik {

// Splits at '\n' and trims each line, which also takes off the '\r'. The request line must have
// exactly three parts, so a doubled space is refused. On false, head may be partly filled and must
// not be used.
bool ParseWebRequestHead(const QByteArray& bytes, WebRequestHead& head) {
  const QList<QByteArray> lines = bytes.split('\n');
  if (lines.isEmpty()) return false;
  const QList<QByteArray> first = lines[0].trimmed().split(' ');
  if (first.size() != 3 || !first[2].startsWith("HTTP/1.")) return false;
  head.method = first[0];
  head.target = first[1];
  head.headers.clear();
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    if (line.isEmpty()) break;
    const qsizetype colon = line.indexOf(':');
    // Position 0 would be a header without a name, -1 a line without a colon; both spoil the whole
    // head.
    if (colon <= 0) return false;
    head.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
  }
  return !head.method.isEmpty() && head.target.startsWith('/');
}

void CloseAfterWrite(QTcpSocket* socket) {
  QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
  // A caller who does not take the answer is cut off.
  QTimer::singleShot(5000, socket, [socket] {
    socket->abort();
    socket->deleteLater();
  });
  // disconnectFromHost sends what is still buffered before it closes, so the answer gets out. The
  // timer above has the socket as its context and dies with it.
  socket->disconnectFromHost();
}

void AnswerAndClose(QTcpSocket* socket, int status, const QString& why) {
  socket->write(SerialiseWebResponse(WebError(status, why)));
  CloseAfterWrite(socket);
}

WebListener::WebListener(std::optional<QSslConfiguration> tls, qint64 maxBody, QObject* parent)
    : QTcpServer(parent), tls_(std::move(tls)), maxBody_(maxBody) {}

void WebListener::incomingConnection(qintptr handle) {
  QTcpSocket* socket = tls_ ? new QSslSocket(this) : new QTcpSocket(this);
  if (!socket->setSocketDescriptor(handle)) {
    socket->deleteLater();
    return;
  }
  // The whole head within its time, the whole request within its own.
  auto* head = new QTimer(socket);
  // Inspect, Refuse and Pass find the timer by this name to delete it; left running, it would cut
  // off a socket already handed on.
  head->setObjectName("headTimer");
  head->setSingleShot(true);
  connect(head, &QTimer::timeout, socket, [socket] { socket->abort(); socket->deleteLater(); });
  head->start(kHeadMs);
  connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
  if (tls_) {
    auto* ssl = static_cast<QSslSocket*>(socket);
    ssl->setSslConfiguration(*tls_);
    connect(ssl, &QSslSocket::encrypted, this, [this, socket] { Inspect(socket); });
    connect(ssl, &QSslSocket::sslErrors, ssl, [ssl] { ssl->abort(); });
    connect(ssl, &QSslSocket::readyRead, this, [this, socket] { Inspect(socket); });
    ssl->startServerEncryption();
  } else {
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Inspect(socket); });
  }
}

void WebListener::Inspect(QTcpSocket* socket) {
  // With TLS, readyRead and encrypted both lead here; until the handshake is done there is nothing
  // to read as a request.
  if (tls_ && !static_cast<QSslSocket*>(socket)->isEncrypted()) return;
  // Peeks at most 16388 bytes: a head of 16384 and the four bytes of the blank line that ends it.
  const QByteArray seen = socket->peek(kMaxHead + 4);
  const qsizetype end = seen.indexOf("\r\n\r\n");
  if (end < 0) {
    if (seen.size() > kMaxHead) Refuse(socket, 400, "request head over 16 KiB");
    return;
  }
  WebRequestHead head;
  if (!ParseWebRequestHead(seen.left(end + 2), head)) {
    Refuse(socket, 400, "not an HTTP request");
    return;
  }
  if (!head.Header("transfer-encoding").isEmpty()) {
    Refuse(socket, 400, "chunked request bodies are not taken");
    return;
  }
  // No Content-Length counts as no body; a length of exactly maxBody_ is still taken.
  qint64 length = 0;
  const QByteArray lengthText = head.Header("content-length");
  if (!lengthText.isEmpty()) {
    bool ok = false;
    length = lengthText.toLongLong(&ok);
    if (!ok || length < 0) {
      Refuse(socket, 400, "bad Content-Length");
      return;
    }
  }
  if (length > maxBody_) {
    Refuse(socket, 413, "request body over 1 MiB");
    return;
  }
  if (head.Header("upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
    socket->disconnect(this);
    delete socket->findChild<QTimer*>("headTimer");
    emit upgradeRequested(socket, head);
    return;
  }
  // All bytes of the request: a head ending at index 100 with a body of 20 gives 124.
  Pass(socket, end + 4 + length);
}

void WebListener::Refuse(QTcpSocket* socket, int status, const QString& why) {
  socket->disconnect(this);
  delete socket->findChild<QTimer*>("headTimer");
  AnswerAndClose(socket, status, why);
}

void WebListener::Pass(QTcpSocket* socket, qint64 expected) {
  socket->disconnect(this);
  delete socket->findChild<QTimer*>("headTimer");
  QTimer::singleShot(kRequestMs, socket, [socket] { socket->abort(); });
  // The HTTP server drains the socket on every read; what arrives beyond the one
  // request (and a little slack) is a caller filling our memory.
  // What waits already is counted at the first read, which Pass announces itself.
  auto* received = new qint64(0);
  connect(socket, &QObject::destroyed, [received] { delete received; });
  connect(socket, &QIODevice::readyRead, socket, [socket, received, expected] {
    *received += socket->bytesAvailable();
    if (*received > expected + kMaxHead) {
      // The HTTP server's reader is next on this signal: it must not read a closed socket.
      QObject::disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
      socket->abort();
    }
  });
  addPendingConnection(socket);
  // What was peeked waits in the socket already: no new read would announce it.
  QTimer::singleShot(0, socket, [socket] {
    if (socket->bytesAvailable() > 0) emit socket->readyRead();
  });
}

}  // namespace tarnvik
