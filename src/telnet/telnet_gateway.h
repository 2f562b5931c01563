#pragma once

#include <QHostAddress>
#include <QObject>
#include <memory>

#include "remote/remote_sessions.h"
#include "signal/channel_values.h"
#include "station/listen_ports.h"
#include "telnet/telnet_connection.h"
#include "telnet/telnet_listener.h"

namespace tarnvik {

// The telnet gateway: a listener and a user connection per channel over the remote
// users' sessions, created here and reused for every run and caller. Window thread.
class TelnetGateway : public QObject, public ListenPorts {
  Q_OBJECT
 public:
  static constexpr int kStationPortBase = 6000;

  // The ports the station asks for (6000 + channel) are moved to portBase + channel.
  explicit TelnetGateway(RemoteSessions& sessions, int portBase = kStationPortBase,
                         const QHostAddress& listenAddress = QHostAddress::Any, QObject* parent = nullptr);
  ~TelnetGateway() override;

  int OpenListenPort(int channel, int port, int& error) override;
  void ResetChannel(int channel) override;

  RemoteSession& User(int channel) { return sessions_[channel]; }
  TelnetConnection& Connection(int channel) { return *connections_[channel]; }
  TelnetListener& Listener(int channel) { return *listeners_[channel]; }

 private:
  static bool Valid(int channel) { return channel >= 0 && channel < kChannelCount; }

  RemoteSessions& sessions_;
  const int portBase_;
  std::unique_ptr<TelnetConnection> connections_[kChannelCount];
  std::unique_ptr<TelnetListener> listeners_[kChannelCount];
};

}  // namespace tarnvik
