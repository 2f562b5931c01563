#pragma once

#include <QByteArray>
#include <cstdint>
#include <memory>

#include "programming/remote_users.h"
#include "remote/login_delays.h"
#include "remote/remote_session.h"
#include "signal/channel_values.h"

namespace tarnvik {

// The remote users of the sixteen channels, one session each, shared by every
// interface a user may come by. Window thread; the engine's transmit echo arrives
// posted, through Echo.
class RemoteSessions : public RemoteUsers {
 public:
  static constexpr int kLoginGraceMs = 120000;

  // A caller still not logged in after loginGraceMs is let go (0: never).
  RemoteSessions(StationModel& model, const StationFiles& files, OperatorLog& log, TextMacros& macros,
                 Channels& channels, StationClock& clock, int loginGraceMs = kLoginGraceMs);
  RemoteSessions(const RemoteSessions&) = delete;
  RemoteSessions& operator=(const RemoteSessions&) = delete;
  ~RemoteSessions() override;

  RemoteSession& operator[](int channel) { return *sessions_[channel]; }
  const RemoteSession& operator[](int channel) const { return *sessions_[channel]; }

  bool Connected(int channel) const override;
  QByteArray PeerAddress(int channel) const override;
  void CloseConnection(int channel) override;

  // The transmit echo of one character.
  void Echo(int channel, std::uint8_t character);
  // The rules for a writer's text, for every door (the web console's too).
  RemoteText& Text() { return text_; }
  // The logins, failures and bans of every channel since the start.
  const RemoteCounts& Counts() const { return counts_; }

 private:
  static bool Valid(int channel) { return channel >= 0 && channel < kChannelCount; }

  LoginDelays delays_;
  RemoteCounts counts_;
  RemoteText text_;
  RemoteServices services_;
  std::unique_ptr<RemoteSession> sessions_[kChannelCount];
};

}  // namespace tarnvik
