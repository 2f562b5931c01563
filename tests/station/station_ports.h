#pragma once

#include <QTest>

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

}  // namespace tarnvik::testkit
