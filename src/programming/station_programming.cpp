/*
 * Routes the station clock's timeouts to the master commands and the channel schedules, which
 * share one context built from the station; Initialise arms both timers.
 */
#include "programming/station_programming.h"

#include "station/station.h"

namespace tarnvik {

// The members refer to each other in a ring: transmit_ takes master_ before that is constructed,
// so TransmitFile's constructor may only keep the reference, not call it.
StationProgramming::StationProgramming(Station& station, TextMacros& macros, RemoteUsers& remote, QObject* parent)
    : QObject(parent),
      station_(station),
      context_{station.Model(),
               station.Files(),
               station.Log(),
               station.Clock(),
               remote,
               station.ChannelControls(),
               [this](const QString& text) { station_.Tell(text, false); },
               [this] { station_.Stop(); },
               [this] { return station_.Producing(); }},
      transmit_(context_, macros, master_),
      schedules_(context_, transmit_),
      master_(context_, schedules_) {
  connect(&station.Clock(), &StationClock::timeout, this, &StationProgramming::OnTimer);
}

void StationProgramming::Initialise() {
  station_.Clock().SetTimer(kClockTimer, 1000);
  station_.Clock().SetTimer(kScheduleTimer, 1000);
  master_.LoadAtStartUp();
}

void StationProgramming::OnTimer(int id) {
  if (id == kClockTimer) {
    // Ticks even with the script disabled or off the air, unlike the schedules below.
    master_.ClockTick();
  } else if (id == kScheduleTimer && station_.Model().MasterEnabled() && station_.OnAir()) {
    schedules_.ScheduleTick();
  }
}

}  // namespace tarnvik
