#include "web/metrics_listener.h"

#include <QTcpSocket>
#include <QTimer>

#include "web/metrics_endpoint.h"
#include "web/web_listener.h"

namespace tarnvik {

MetricsListener::MetricsListener(MetricsEndpoint& endpoint, QObject* parent) : QTcpServer(parent), endpoint_(endpoint) {}

void MetricsListener::incomingConnection(qintptr handle) {
  auto* socket = new QTcpSocket(this);
  if (!socket->setSocketDescriptor(handle) || connections_ >= kMaxConnections) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  ++connections_;
  connect(socket, &QObject::destroyed, this, [this] { --connections_; });
  connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
  auto* head = new QTimer(socket);
  head->setObjectName("headTimer");
  head->setSingleShot(true);
  connect(head, &QTimer::timeout, socket, [socket] {
    socket->abort();
    socket->deleteLater();
  });
  head->start(kHeadMs);
  connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
}

void MetricsListener::Read(QTcpSocket* socket) {
  const QByteArray seen = socket->peek(kMaxHead + 4);
  const qsizetype end = seen.indexOf("\r\n\r\n");
  if (end < 0) {
    if (seen.size() > kMaxHead) {
      disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
      delete socket->findChild<QTimer*>("headTimer");
      AnswerAndClose(socket, 400, "request head over 8 KiB");
    }
    return;
  }
  // One request: whatever comes after its head is not read.
  disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
  delete socket->findChild<QTimer*>("headTimer");
  WebRequestHead head;
  if (!ParseWebRequestHead(seen.left(end + 2), head)) {
    AnswerAndClose(socket, 400, "not an HTTP request");
    return;
  }
  WebRequest request;
  request.method = head.method.toUpper();
  const qsizetype query = head.target.indexOf('?');
  request.path = query < 0 ? head.target : head.target.left(query);
  request.query = query < 0 ? QByteArray() : head.target.mid(query + 1);
  request.headers = head.headers;
  request.peer = WebPeerText(socket->peerAddress());
  socket->write(SerialiseWebResponse(endpoint_.Handle(request), request.method == "HEAD"));
  CloseAfterWrite(socket);
}

}  // namespace tarnvik
