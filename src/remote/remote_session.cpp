#include "remote/remote_session.h"

#include <QTimer>
#include <algorithm>
#include <string_view>

#include "channel/channels.h"
#include "remote/access_files.h"
#include "remote/login_delays.h"
#include "remote/remote_texts.h"
#include "station/operator_log.h"
#include "station/station_clock.h"
#include "station/station_files.h"
#include "station/station_model.h"

namespace tarnvik {

namespace texts = remote_texts;

RemoteSession::RemoteSession(RemoteServices& services, int channel, QObject* parent)
    : QObject(parent), services_(services), channel_(channel), loginTimer_(new QTimer(this)) {
  loginTimer_->setSingleShot(true);
  connect(loginTimer_, &QTimer::timeout, this, [this] {
    if (transport_ && !loggedIn_) Leave();
  });
  connect(&services_.clock, &StationClock::timeout, this, [this](int id) {
    if (id == kWaitTimerBase + channel_) EndWait();
  });
}

void RemoteSession::Reject(RemoteTransport& caller, int port) {
  const QByteArray text = texts::Rejection();
  int error = 0;
  caller.Write(text.constData(), text.size(), error);
  caller.Close(true);
  services_.log.WriteLog(texts::RejectedLine(peerAddress_, port));
}

void RemoteSession::Arrive(RemoteTransport& transport, int port) {
  loginTimer_->stop();
  StopWait();
  if (transport_ && transport_ != &transport) transport_->Close(false);
  transport_ = &transport;
  port_ = port;
  loggedIn_ = false;
  writePermission_ = false;
  lineBuffer_.clear();
  peerAddress_ = transport.PeerAddress();

  if (IsBadHost(services_.files, peerAddress_, BanRule{services_.clock.Now(), services_.model.Settings().banHours})) {
    BadHostDisconnect();
    return;
  }
  services_.log.WriteLog(texts::AcceptLine(peerAddress_, port_));
  linkState_ = LINK_CONNECTED;
  transport.HideTyping(true);
  Send(texts::Greeting(channel_ + 1));
  failureCount_ = 0;
  // Hanging up does not shorten the wait of a loopback caller.
  const qint64 left = services_.delays.Remaining(peerAddress_, services_.clock.Now());
  if (left > 0) {
    StartWait(left, texts::Prompt());
  } else {
    Send(texts::Prompt());
  }
  if (services_.loginGraceMs > 0) loginTimer_->start(services_.loginGraceMs);
}

void RemoteSession::Reset() {
  const bool failed = linkState_ == LINK_FAILED;
  linkState_ = LINK_IDLE;
  // A stalled caller would hold a graceful close for nothing.
  Detach(!failed);
}

void RemoteSession::CloseConnection() {
  const bool failed = linkState_ == LINK_FAILED;
  linkState_ = LINK_IDLE;
  loggedIn_ = false;
  Detach(!failed);
}

void RemoteSession::Forget(RemoteTransport& transport) {
  if (transport_ != &transport) return;
  transport_ = nullptr;
  loginTimer_->stop();
  StopWait();
  linkState_ = LINK_IDLE;
}

void RemoteSession::StartWait(qint64 ms, const QByteArray& prompt) {
  waiting_ = true;
  pendingPrompt_ = prompt;
  Send(texts::Wait(static_cast<int>((ms + 999) / 1000)));
  services_.clock.SetTimer(kWaitTimerBase + channel_, static_cast<int>(ms));
}

void RemoteSession::EndWait() {
  services_.clock.KillTimer(kWaitTimerBase + channel_);
  if (!waiting_) return;
  waiting_ = false;
  Send(pendingPrompt_);
}

void RemoteSession::StopWait() {
  if (!waiting_) return;
  waiting_ = false;
  services_.clock.KillTimer(kWaitTimerBase + channel_);
}

void RemoteSession::Detach(bool graceful) {
  loginTimer_->stop();
  StopWait();
  RemoteTransport* transport = transport_;
  transport_ = nullptr;
  if (transport) transport->Close(graceful);
}

int RemoteSession::Send(const char* buffer, int length) {
  if (linkState_ != LINK_CONNECTED) return -1;
  if (length <= 0) return 0;
  // A caller who does not read must not make the output grow without end.
  if (transport_->OverBound(length)) {
    SendFailed(kUnsentErrorCode);
    return 0;
  }
  int error = 0;
  const qint64 written = transport_->Write(buffer, length, error);
  if (written < 0) {
    SendFailed(error);
    return 0;
  }
  return static_cast<int>(written);
}

void RemoteSession::SendFailed(int code) {
  linkState_ = LINK_FAILED;
  services_.log.WriteLog(texts::SendErrorLine(code, channel_ + 1));
}

void RemoteSession::Echo(std::uint8_t character) {
  if (!loggedIn_) return;
  const char byte = static_cast<char>(character);
  Send(&byte, 1);
}

void RemoteSession::BadHostDisconnect() {
  services_.log.WriteLog(texts::BadHostDisconnectLine(peerAddress_));
  // Whatever the link state says, the caller is told.
  if (transport_) {
    const QByteArray text = texts::BadHost();
    int error = 0;
    transport_->Write(text.constData(), text.size(), error);
  }
  linkState_ = LINK_IDLE;
  Detach(true);
}

void RemoteSession::Leave() {
  // A caller who never logged in (a port scan, a wrong code) leaves the channel as it
  // found it; only a user gets the closing sequence.
  const bool user = loggedIn_;
  if (user && linkState_ == LINK_CONNECTED) services_.log.WriteLog(texts::ClosingLine(channel_ + 1));
  linkState_ = LINK_IDLE;
  lineBuffer_.clear();
  Detach(false);
  const QByteArray text = texts::DisconnectLine(peerAddress_, port_);
  services_.log.WriteLog(text);
  peerAddress_ = texts::Disconnected();
  loggedIn_ = false;
  // A listener leaves the channel as it found it: anyone who knows a monitor code must
  // not be able to end a bulletin by hanging up.
  if (!user || !writePermission_) return;
  // The channel ends with its user: its program is over, so nothing starts it again.
  services_.model.Program(channel_).EndWithCaption(QString::fromLatin1(text));
  ChannelControl& channel = services_.channels[channel_];
  // A writer who never typed on a channel that stayed off has nothing to sign off.
  if (!services_.model.TxOn(channel_) && !channel.Closing() && channel.Queued() == 0) return;
  const ChannelControl::Speaking speaking(channel, writer_.source, true);
  if (!channel.SignOffRemoteUser() && channel.Available()) {
    // A backlog too full to take it: what waits is dropped, so the channel still ends.
    channel.Clear();
    channel.SignOffRemoteUser();
  }
}

void RemoteSession::Receive(const ReceivedBlock& received) {
  const QByteArray& block = received.typed;
  if (loggedIn_) {
    lineBuffer_.clear();
    Transmit(block);
    return;
  }
  // Typed ahead during a wait: a script must not queue its next guesses.
  if (waiting_) return;
  // A zero byte ends what the block adds to the line, as it ends a C string; what
  // follows it is typing all the same, and starred.
  const qsizetype zero = block.indexOf('\0');
  const qsizetype lineBytes = zero < 0 ? block.size() : zero;
  // Each attempt's stars go before its answer, so the next attempt starts from nothing.
  QByteArray stars;
  auto flush = [&] {
    if (stars.isEmpty()) return;
    Send(stars);
    stars.clear();
  };
  for (qsizetype i = 0; i < block.size(); ++i) {
    const char c = block[i];
    if (c != '\r' && c != '\n') stars += '*';
    if (i >= lineBytes) continue;
    if (c != '\n') {
      lineBuffer_ += c;
      if (lineBuffer_.size() <= kMaxLine) continue;
      flush();
      if (!LoginFailed(AUTH_NO_MATCH) || waiting_) return;
      continue;
    }
    // The line feed ends the attempt, a carriage return before it the code.
    const qsizetype carriageReturn = lineBuffer_.indexOf('\r');
    const QByteArray code = carriageReturn < 0 ? lineBuffer_ : lineBuffer_.left(carriageReturn);
    const bool returnKey = lineBuffer_.endsWith('\r');
    lineBuffer_.clear();
    if (code.isEmpty()) continue;  // Enter alone is no attempt
    flush();
    if (!Login(code) || waiting_) return;
    if (loggedIn_) {
      // The line end that ended the code is the writer's first text, as it was typed: a
      // Return's CR LF goes on the air (and comes back in the echo) whole, as every
      // later Return does, so the login's last line is not followed by a bare LF.
      Transmit(returnKey ? "\r" + block.mid(i) : block.mid(i));
      return;
    }
  }
  flush();
}

void RemoteSession::Transmit(const QByteArray& typed) {
  if (!writePermission_) return;
  services_.text.Send(writer_, channel_, typed, true);
}

bool RemoteSession::Login(const QByteArray& code) {
  if (loggedIn_) return true;
  int line = 0;
  const int result = CheckPassword(services_.files, code, channel_, writePermission_, &line);
  if (result != AUTH_OK) return LoginFailed(result);
  if (linkState_ == LINK_CONNECTED) transport_->HideTyping(false);
  Send(texts::Accepted(channel_ + 1));
  Send(texts::Rights(writePermission_));
  Send(texts::Help());
  Send(texts::Rule());
  // A writer's channel shows who has it; a listener's program is left alone.
  if (writePermission_)
    services_.model.Program(channel_).SetCaption(QString::fromLatin1(texts::ConnectCaption(peerAddress_, port_)));
  services_.log.WriteLog(texts::LoginLine(peerAddress_, channel_ + 1, writePermission_));
  ++services_.counts.logins;
  services_.delays.LoggedIn(peerAddress_);
  loggedIn_ = true;
  writer_ = RemoteWriter{};
  writer_.source = "telnet " + peerAddress_.toStdString() + " (" + kPasswordFile + " line " + std::to_string(line) + ")";
  loginTimer_->stop();
  return true;
}

bool RemoteSession::LoginFailed(int result) {
  services_.log.WriteLog(texts::FailedLine(peerAddress_, channel_ + 1));
  ++services_.counts.failures;
  Send(result == AUTH_NOT_ALLOWED ? texts::NotAllowed() : texts::Failed());
  lineBuffer_.clear();
  ++failureCount_;
  if (IsLoopbackAddress(peerAddress_)) {
    // The operator's own machine is slowed down, never locked out.
    const qint64 wait = services_.delays.Failed(peerAddress_, services_.clock.Now());
    services_.log.WriteLog(texts::WaitLine(peerAddress_, static_cast<int>(wait / 1000)));
    StartWait(wait, texts::RetryPrompt());
    return true;
  }
  if (failureCount_ <= 3) {
    Send(texts::RetryPrompt());
    return true;
  }
  if (AddBadHost(services_.files, peerAddress_, services_.clock.Now())) ++services_.counts.bans;
  BadHostDisconnect();
  return false;
}

}  // namespace tarnvik
