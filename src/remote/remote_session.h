#pragma once

#include <QByteArray>
#include <QObject>
#include <cstdint>

#include "remote/remote_counts.h"
#include "remote/remote_text.h"
#include "remote/remote_transport.h"
#include "remote/telnet_codes.h"

class QTimer;

namespace tarnvik {

class Channels;
class LoginDelays;
class OperatorLog;
class StationClock;
class StationFiles;
class StationModel;

// What the remote users' sessions reach of the station. Window thread only.
struct RemoteServices {
  StationModel& model;  // its settings hold how long a ban lasts
  const StationFiles& files;  // PASSWORD.ini and BADHOST.ini
  OperatorLog& log;
  RemoteText& text;  // the rules for a writer's text
  Channels& channels;
  StationClock& clock;  // the waits after failed codes run on it
  int loginGraceMs;     // 0: a caller may take any time to log in
  LoginDelays& delays;  // shared by the channels: one caller may try them all
  RemoteCounts& counts;  // the logins of every channel
};

// The remote user of one channel, whichever interface they came by: the caller's state
// and the rules of arriving, logging in, typing and leaving. It knows the caller only
// through a RemoteTransport, and never waits for one. Window thread.
class RemoteSession : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMaxLine = 1024;         // line buffer before login
  static constexpr int kUnsentErrorCode = 22;   // logged when the output is over its bound
  // The station clock's timer of a channel's wait after a failed code is this + channel.
  static constexpr int kWaitTimerBase = 100;

  RemoteSession(RemoteServices& services, int channel, QObject* parent = nullptr);

  // A caller came in on port while the channel has its user (Connected()): the caller
  // is told and let go, and the log names the user who holds the channel.
  void Reject(RemoteTransport& caller, int port);
  // A caller came in on port and the channel has no user: a banned caller is told and
  // let go; anybody else is greeted and asked for a code. Nothing on the channel changes
  // until the code is right. A user whose transport failed goes without a word; when
  // that was this same transport, it has let go already.
  void Arrive(RemoteTransport& transport, int port);
  // One read of the caller's bytes.
  void Receive(const ReceivedBlock& block);
  // The caller has gone. A user who could write leaves the channel signing off, its
  // program over; anybody else (a caller who never logged in, a listener) leaves it as
  // it was.
  void Leave();
  // The operator switched the channel off: idle, nobody logged in, no text, no log line.
  void CloseConnection();
  // Stop: idle and closed, without a text, a log line or a sign-off.
  void Reset();
  // The transport goes with its owner: the session forgets it without a word.
  void Forget(RemoteTransport& transport);

  // Bytes queued for the user (fewer after an error), -1 when not connected.
  int Send(const char* buffer, int length);
  int Send(const QByteArray& text) { return Send(text.constData(), static_cast<int>(text.size())); }
  // The transmit echo of one character, for a logged-in user only.
  void Echo(std::uint8_t character);

  int LinkState() const { return linkState_; }
  bool Connected() const { return linkState_ == LINK_CONNECTED; }
  const QByteArray& PeerAddress() const { return peerAddress_; }
  const QByteArray& LineBuffer() const { return lineBuffer_; }
  bool LoggedIn() const { return loggedIn_; }
  int Channel() const { return channel_; }
  int FailureCount() const { return failureCount_; }
  // A loopback caller waits for its next prompt; what it types meanwhile is dropped.
  bool Waiting() const { return waiting_; }
  bool WritePermission() const { return writePermission_; }
  int Port() const { return port_; }

 private:
  // False when the attempt banned the caller.
  bool Login(const QByteArray& code);
  bool LoginFailed(int result);
  void BadHostDisconnect();
  // A logged-in user's typing, for the air when the user may write.
  void Transmit(const QByteArray& typed);
  void SendFailed(int code);
  // Lets go of the transport; a graceful close flushes what waits first.
  void Detach(bool graceful);
  // The prompt after ms on the station clock, the caller told to wait.
  void StartWait(qint64 ms, const QByteArray& prompt);
  void EndWait();
  void StopWait();

  RemoteServices& services_;
  const int channel_;
  RemoteTransport* transport_ = nullptr;
  QTimer* loginTimer_;

  int linkState_ = LINK_IDLE;
  QByteArray peerAddress_;
  QByteArray lineBuffer_;
  bool loggedIn_ = false;
  RemoteWriter writer_;  // the first typing since the login is yet to come
  int failureCount_ = 0;
  bool waiting_ = false;
  QByteArray pendingPrompt_;
  bool writePermission_ = false;
  int port_ = 0;
};

}  // namespace tarnvik
