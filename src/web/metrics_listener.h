#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <optional>

class QTcpSocket;

namespace tarnvik {

class MetricsEndpoint;

// What the metrics listener answers a caller who has sent `seen` so far, as bytes on the
// wire: nothing yet while the head is incomplete and within its bound. peer: the
// caller's address as WebPeerText gives it.
std::optional<QByteArray> MetricsAnswer(const QByteArray& seen, const QByteArray& peer, MetricsEndpoint& endpoint);

// A listener of its own for GET /metrics, for a station without the web console (or
// with the console elsewhere). One request per connection: its head is read, the
// endpoint answers, the connection closes. A caller who sends more than a head, takes
// too long or comes when many are already there is cut off. Window thread.
class MetricsListener : public QTcpServer {
  Q_OBJECT
 public:
  static constexpr int kMaxHead = 8 * 1024;
  static constexpr int kHeadMs = 10000;
  static constexpr int kMaxConnections = 16;

  explicit MetricsListener(MetricsEndpoint& endpoint, QObject* parent = nullptr);
  int Connections() const { return connections_; }

 protected:
  void incomingConnection(qintptr handle) override;

 private:
  void Read(QTcpSocket* socket);

  MetricsEndpoint& endpoint_;
  int connections_ = 0;
};

}  // namespace tarnvik
