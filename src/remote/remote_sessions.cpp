/*
 * Owns one session per channel and passes calls on by channel index. The sessions share one set of
 * services, so login delays and counts span the channels. In the methods here an index out of
 * range does nothing, or gives false or an empty address.
 */
#include "remote/remote_sessions.h"

namespace tarnvik {

RemoteSessions::RemoteSessions(StationModel& model, const StationFiles& files, OperatorLog& log, TextMacros& macros,
                               Channels& channels, StationClock& clock, int loginGraceMs)
    : text_(model, channels, macros), services_{model, files, log, text_, channels, clock, loginGraceMs, delays_, counts_} {
  // Each session keeps a reference to services_, which is declared before sessions_ and so
  // outlives them.
  for (int c = 0; c < kChannelCount; ++c) sessions_[c] = std::make_unique<RemoteSession>(services_, c);
}

RemoteSessions::~RemoteSessions() = default;

bool RemoteSessions::Connected(int channel) const { return Valid(channel) && sessions_[channel]->Connected(); }

QByteArray RemoteSessions::PeerAddress(int channel) const {
  return Valid(channel) ? sessions_[channel]->PeerAddress() : QByteArray();
}

void RemoteSessions::CloseConnection(int channel) {
  if (Valid(channel)) sessions_[channel]->CloseConnection();
}

void RemoteSessions::Echo(int channel, std::uint8_t character) {
  if (Valid(channel)) sessions_[channel]->Echo(character);
}

}  // namespace tarnvik
