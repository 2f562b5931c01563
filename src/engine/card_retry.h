#pragma once

#include <chrono>

namespace tarnvik {

// A card that went away while running is tried again after 1, 2, 4, 8 and 16 units, then
// every 30: soon after a short drop-out (a sound server restarting), without hammering a
// device that stays unplugged. A unit is a second on the air; tests make it shorter.
inline constexpr std::chrono::milliseconds kCardRetryUnit{1000};
inline constexpr int kCardRetryMaxUnits = 30;

// The wait before the tries-th try (1 the first), in units.
constexpr int CardRetryUnits(int tries) noexcept {
  if (tries <= 1) return 1;
  if (tries > 5) return kCardRetryMaxUnits;
  return 1 << (tries - 1);
}

}  // namespace tarnvik
