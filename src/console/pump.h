#pragma once

#include <functional>

namespace tarnvik {

// Dispatches every window message already waiting, skipping the Return key while it
// is held down (a held Enter would run Run again and again while a producer waits).
void PumpMessages();
// Dispatches every waiting message without exception.
void DispatchPending();
// Keeps dispatching for ms milliseconds of real time.
void DispatchFor(int ms);

}  // namespace tarnvik
