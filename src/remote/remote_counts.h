#pragma once

#include <cstdint>

namespace tarnvik {

// The remote users' logins since the program started, counted as they happen. They only
// grow. Window thread.
struct RemoteCounts {
  std::uint64_t logins = 0;    // codes taken
  std::uint64_t failures = 0;  // codes refused
  std::uint64_t bans = 0;      // callers written to BADHOST.ini
};

}  // namespace tarnvik
