#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include "web/web_log_book.h"
#include "web/web_users.h"

class QWebSocket;

namespace tarnvik {

class WebApi;

// The clients of the events socket and what they are sent. Channel and status messages
// are coalesced: a tick a few times a second sends what changed since the last one.
// Nothing here waits for a client: one whose unsent output passes kMaxPending is
// dropped, counted wherever it waits (Qt's buffer, TLS's, the kernel's send queue) and
// looked at after everything written to it, pongs to its pings included; a client reads
// a little at a time, so a flood of pings costs no more than that. Window thread.
class WebEvents : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxPending = 256 * 1024;
  static constexpr int kTickMs = 250;
  static constexpr int kMaxClients = 64;

  explicit WebEvents(WebApi& api, QObject* parent = nullptr);
  ~WebEvents() override;

  static constexpr qint64 kReadBuffer = 16 * 1024;  // what a client's input is read in

  // A signed-in user's socket over its transport (the TCP or TLS socket it was upgraded
  // from): it gets the status at once.
  void Add(QWebSocket* socket, QTcpSocket* transport, const WebUser& user);
  int Count() const { return static_cast<int>(clients_.size()); }
  // Clients dropped for not reading, since the start.
  int Dropped() const { return dropped_; }
  // The most output waiting for any one client now.
  qint64 LargestPending() const;

  // One spectrum row, a byte a bin, for every client.
  void SpectrumRow(const QByteArray& row);
  // The coalescing tick, now.
  void Tick();

 signals:
  void countChanged(int count);

 private:
  struct Client {
    QWebSocket* socket;
    QPointer<QTcpSocket> transport;
    WebUser user;
  };
  static qint64 Pending(const Client& client);
  void SendText(Client& client, const QByteArray& json);
  void SendAll(const QByteArray& json);
  // After a write to the client: one past its bound goes.
  void Check(const Client& client);
  void Drop(QWebSocket* socket, bool slow);
  void SendLog(const WebLogBook::Line& line);
  QByteArray StatusKey() const;

  WebApi& api_;
  QList<Client> clients_;
  QTimer tick_;
  QJsonObject lastChannel_[16];
  QByteArray lastStatusKey_;
  bool statusDue_ = false;
  int dropped_ = 0;
};

}  // namespace tarnvik
