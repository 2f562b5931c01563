/*
 * Builds one connection and one listener for each channel and passes the station's open and reset
 * calls to the right pair by channel number.
 */
#include "telnet/telnet_gateway.h"

#include <cerrno>

namespace tarnvik {

TelnetGateway::TelnetGateway(RemoteSessions& sessions, int portBase, const QHostAddress& listenAddress,
                             QObject* parent)
    : QObject(parent), sessions_(sessions), portBase_(portBase) {
  for (int c = 0; c < kChannelCount; ++c) {
    connections_[c] = std::make_unique<TelnetConnection>(sessions_[c]);
    listeners_[c] = std::make_unique<TelnetListener>(sessions_[c], *connections_[c], listenAddress);
  }
}

TelnetGateway::~TelnetGateway() = default;

int TelnetGateway::OpenListenPort(int channel, int port, int& error) {
  if (!Valid(channel)) {
    error = EINVAL;
    return kCannotCreate;
  }
  // With a portBase of 7000 a request for 6003 opens 7003; the default base of 6000 leaves the
  // number as it is.
  return listeners_[channel]->Open(port - kStationPortBase + portBase_, error);
}

void TelnetGateway::ResetChannel(int channel) {
  if (!Valid(channel)) return;
  sessions_[channel].Reset();
  listeners_[channel]->Close();
}

}  // namespace tarnvik
