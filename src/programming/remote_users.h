#pragma once

#include <QByteArray>

namespace tarnvik {

// What the channel programming needs of the telnet gateway; the gateway implements it.
class RemoteUsers {
 public:
  virtual ~RemoteUsers() = default;
  // A remote user is connected to the channel's user socket.
  virtual bool Connected(int channel) const = 0;
  // The user socket's peer address, whatever it holds (empty before any caller).
  virtual QByteArray PeerAddress(int channel) const = 0;
  // Closes that connection: the socket goes idle and nobody is logged in.
  virtual void CloseConnection(int channel) = 0;
};

// Until the gateway exists: nobody is ever connected.
class NoRemoteUsers : public RemoteUsers {
 public:
  bool Connected(int) const override { return false; }
  QByteArray PeerAddress(int) const override { return {}; }
  void CloseConnection(int) override {}
};

}  // namespace tarnvik
