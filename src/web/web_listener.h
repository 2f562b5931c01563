#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QTcpServer>
#include <optional>

class QTcpSocket;

namespace tarnvik {

// The head of a request as the listener read it, before anybody else sees the socket.
struct WebRequestHead {
  QByteArray method;
  QByteArray target;
  QList<QPair<QByteArray, QByteArray>> headers;  // names in lower case
  QByteArray Header(const QByteArray& lowerName) const {
    for (const auto& h : headers)
      if (h.first == lowerName) return h.second;
    return {};
  }
};

// Reads a request head ("GET / HTTP/1.1\r\n...\r\n\r\n"); false when it is no head.
bool ParseWebRequestHead(const QByteArray& bytes, WebRequestHead& head);

// The web console's listening socket and its gate. TLS is done here when configured.
// Each connection carries one request: its head is read here (peeked, so the socket
// goes on untouched) and checked (size, body over the bound, chunked bodies) before the
// HTTP server gets the socket; an upgrade to the events socket goes to upgradeRequested
// instead. Whatever is refused is answered and closed here. Window thread.
class WebListener : public QTcpServer {
  Q_OBJECT
 public:
  static constexpr int kMaxHead = 16 * 1024;
  static constexpr int kHeadMs = 10000;     // a caller that never finishes its head
  static constexpr int kRequestMs = 60000;  // the longest a request may take, body and all

  explicit WebListener(std::optional<QSslConfiguration> tls, qint64 maxBody, QObject* parent = nullptr);
  bool Tls() const { return tls_.has_value(); }

 signals:
  // The socket asks for the events socket; whoever listens takes it, or answers and
  // closes it.
  void upgradeRequested(QTcpSocket* socket, const tarnvik::WebRequestHead& head);

 protected:
  void incomingConnection(qintptr handle) override;

 private:
  void Inspect(QTcpSocket* socket);
  void Refuse(QTcpSocket* socket, int status, const QString& why);
  void Pass(QTcpSocket* socket, qint64 expected);

  std::optional<QSslConfiguration> tls_;
  qint64 maxBody_;
};

// Writes the response and lets the socket go once it is sent.
void AnswerAndClose(QTcpSocket* socket, int status, const QString& why);
void CloseAfterWrite(QTcpSocket* socket);

}  // namespace tarnvik
