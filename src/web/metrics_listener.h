#pragma once

#include <QTcpServer>

class QTcpSocket;

namespace tarnvik {

class MetricsEndpoint;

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
