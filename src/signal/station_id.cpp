#include <cstdio>

#include "channel_state.h"
#include "psk_gen.h"

namespace tarnvik {

void CPSKGen::SendStationId() {
  if (!queue_.Allocated()) return;
  // Push and the pump after each character may run Stop, which destroys this
  // generator; stop queuing as soon as that has happened.
  const auto alive = alive_;
  const auto pump = pump_;
  auto push = [&](int entry) {
    Push(entry);
    return alive->load();
  };

  if (!push('\n') || !push('\n')) return;
  for (int i = 0; i < 32; ++i) {
    if (!push(CODE_CARRIER_ON)) return;
  }
  char text[256];
  std::snprintf(text, sizeof text, "\nde %s %s PSK31/Ch%i\n", settings_.callsign.c_str(),
                settings_.callsign.c_str(), channel_ + 1);
  GLB_locked[channel_].store(LOCK_BUSY);
  if (!push(CODE_CARRIER_OFF) || !push(CODE_ID) || !push(CODE_CW)) return;
  for (int i = 0; i < 3; ++i) {
    if (!push(' ')) return;
  }
  for (const char* p = text; *p != '\0'; ++p) {
    if (!push(static_cast<unsigned char>(*p))) return;
    if (pump) pump();
    if (!alive->load()) return;
  }
  const int mode = settings_.operatorMode;
  if (mode == MODE_BPSK || mode == MODE_QPSK) {
    if (!push(mode) || !push(CODE_UNLOCK) || !push(CODE_CARRIER_ON)) return;
    for (int i = 0; i < 32; ++i) {
      if (!push(CODE_IDLE)) return;
    }
  } else if (mode == MODE_CW) {
    // Without it the lock would stay busy and the channel's schedule would wait forever.
    push(CODE_UNLOCK);
  }
}

}  // namespace tarnvik
