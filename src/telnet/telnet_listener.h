#pragma once

#include <QHostAddress>
#include <QObject>

#include "remote/telnet_codes.h"

class QTcpServer;

namespace tarnvik {

class RemoteSession;
class TelnetConnection;

// The listening port of one channel. A caller goes to the channel's session, by the
// channel's user connection, or is turned away when the channel has its user. Window
// thread.
class TelnetListener : public QObject {
  Q_OBJECT
 public:
  static constexpr int kBacklog = 5;

  TelnetListener(RemoteSession& session, TelnetConnection& connection, const QHostAddress& address,
                 QObject* parent = nullptr);
  ~TelnetListener() override;

  // 0, ListenPorts::kCannotCreate or kCannotListen with errno in error.
  int Open(int port, int& error);
  // Idle: no longer listening.
  void Close();

  int LinkState() const { return linkState_; }
  int Port() const { return port_; }

 private:
  void OnNewConnection();

  RemoteSession& session_;
  TelnetConnection& connection_;
  const QHostAddress address_;
  QTcpServer* server_;
  int linkState_ = LINK_IDLE;
  int port_ = 0;
};

}  // namespace tarnvik
