#pragma once

#include <unistd.h>

#include <QTcpServer>
#include <QTest>
#include <memory>
#include <vector>

#include "app/station_assembly.h"
#include "remote/telnet_codes.h"

namespace tarnvik::testkit {

// Drives the station's events until Run has opened its telnet ports, which it does once
// the engine has set up the channels (a card may take seconds to open); true when every
// port listens, false when one failed, the run ended or patienceMs went by first.
inline bool WaitForListenPorts(StationAssembly& station, int patienceMs) {
  TelnetGateway* gateway = station.Gateway();
  if (!gateway) return false;
  auto opened = [&] {
    for (int c = 0; c < kChannelCount; ++c)
      if (gateway->Listener(c).LinkState() == LINK_IDLE) return false;
    return true;
  };
  const bool settled = QTest::qWaitFor(
      [&] {
        station.DrainEngineEvents();
        return opened() || !station.Running();
      },
      patienceMs);
  if (!settled) return false;
  for (int c = 0; c < kChannelCount; ++c)
    if (gateway->Listener(c).LinkState() != LINK_LISTENING) return false;
  return true;
}

// Not one of the station's telnet ports listens.
inline bool PortsClosed(StationAssembly& station) {
  TelnetGateway* gateway = station.Gateway();
  if (!gateway) return true;
  for (int c = 0; c < kChannelCount; ++c)
    if (gateway->Listener(c).LinkState() != LINK_IDLE) return false;
  return true;
}

// Sixteen consecutive loopback ports nobody uses just now, below the kernel's ephemeral
// ports: a client's own port would otherwise take one between the probe and the listen.
inline int FreeTelnetBase() {
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int base = 8000 + ((static_cast<int>(::getpid()) * 13 + attempt * 101) % 750) * 16;
    std::vector<std::unique_ptr<QTcpServer>> probes;
    bool free = true;
    for (int c = 0; c < kChannelCount && free; ++c) {
      probes.push_back(std::make_unique<QTcpServer>());
      free = probes.back()->listen(QHostAddress::LocalHost, static_cast<quint16>(base + c));
    }
    if (free) return base;
  }
  return 0;
}

}  // namespace tarnvik::testkit
