/*
 * Serves one HTTP request per TCP connection and then closes it. On readyRead the socket's bytes
 * are looked at from their start until the head is complete or too long; MetricsAnswer then parses
 * the head and asks the endpoint. A timer and a connection limit bound what slow or numerous
 * callers can hold.
 */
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
  // Tied to the socket's destruction, so a place is given back whichever way the connection ends.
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
  // peek leaves the bytes in the buffer, so the next readyRead sees the head from its start again.
  // The four extra bytes make room for the blank line after a head of exactly kMaxHead.
  const std::optional<QByteArray> answer =
      MetricsAnswer(socket->peek(kMaxHead + 4), WebPeerText(socket->peerAddress()), endpoint_);
  if (!answer) return;
  // One request: whatever comes after its head is not read.
  disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
  // Otherwise the timeout could cut off the answer while it is being written.
  delete socket->findChild<QTimer*>("headTimer");
  socket->write(*answer);
  CloseAfterWrite(socket);
}

std::optional<QByteArray> MetricsAnswer(const QByteArray& seen, const QByteArray& peer, MetricsEndpoint& endpoint) {
  const qsizetype end = seen.indexOf("\r\n\r\n");
  if (end < 0 || end > MetricsListener::kMaxHead) {
    if (seen.size() <= MetricsListener::kMaxHead) return std::nullopt;
    return SerialiseWebResponse(WebError(400, "request head over 8 KiB"));
  }
  WebRequestHead head;
  if (!ParseWebRequestHead(seen.left(end + 2), head)) return SerialiseWebResponse(WebError(400, "not an HTTP request"));
  WebRequest request;
  request.method = head.method.toUpper();
  const qsizetype query = head.target.indexOf('?');
  request.path = query < 0 ? head.target : head.target.left(query);
  request.query = query < 0 ? QByteArray() : head.target.mid(query + 1);
  request.headers = head.headers;
  request.peer = peer;
  return SerialiseWebResponse(endpoint.Handle(request), request.method == "HEAD");
}

}  // namespace tarnvik
