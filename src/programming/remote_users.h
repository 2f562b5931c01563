#pragma once

#include <QByteArray>

namespace tarnvik {

// What the channel programming needs of the remote users, whichever interface they
// come by.
class RemoteUsers {
 public:
  virtual ~RemoteUsers() = default;
  // A remote user is connected on the channel.
  virtual bool Connected(int channel) const = 0;
  // The peer address of the channel's remote user, whatever it holds (empty before any
  // caller).
  virtual QByteArray PeerAddress(int channel) const = 0;
  // Closes that connection: the channel's remote link goes idle and nobody is logged in.
  virtual void CloseConnection(int channel) = 0;
};

}  // namespace tarnvik
