#include "remote/remote_session.h"

#include <QTimer>
#include <string_view>

#include "channel/channels.h"
#include "panel/operator_log.h"
#include "panel/panel.h"
#include "panel/station_clock.h"
#include "programming/channel_program.h"
#include "programming/text_macros.h"
#include "remote/access_files.h"
#include "remote/remote_texts.h"
#include "signal/channel_state.h"

namespace tarnvik {

namespace texts = remote_texts;

RemoteSession::RemoteSession(RemoteServices& services, int channel, QObject* parent)
    : QObject(parent), services_(services), channel_(channel), loginTimer_(new QTimer(this)) {
  loginTimer_->setSingleShot(true);
  connect(loginTimer_, &QTimer::timeout, this, [this] {
    if (transport_ && !loggedIn_) Leave();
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
  if (transport_ && transport_ != &transport) transport_->Close(false);
  transport_ = &transport;
  port_ = port;
  loggedIn_ = false;
  writePermission_ = false;
  lineBuffer_.clear();
  lineEnd_ = 0;
  peerAddress_ = transport.PeerAddress();

  if (IsBadHost(peerAddress_)) {
    BadHostDisconnect();
    return;
  }
  services_.log.WriteLog(texts::AcceptLine(peerAddress_, port_));
  linkState_ = LINK_CONNECTED;
  services_.programs[channel_].SetCaption(QString::fromLatin1(texts::ConnectCaption(peerAddress_, port_)));
  transport.HideTyping(true);
  Send(texts::Greeting(channel_ + 1));
  Send(texts::Prompt());
  failureCount_ = 0;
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
  linkState_ = LINK_IDLE;
}

void RemoteSession::Detach(bool graceful) {
  loginTimer_->stop();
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
  if (linkState_ == LINK_CONNECTED) services_.log.WriteLog(texts::ClosingLine(channel_ + 1));
  linkState_ = LINK_IDLE;
  lineBuffer_.clear();
  Detach(false);
  const QByteArray text = texts::DisconnectLine(peerAddress_, port_);
  services_.log.WriteLog(text);
  services_.programs[channel_].SetCaption(QString::fromLatin1(text));
  peerAddress_ = texts::Disconnected();
  loggedIn_ = false;
  // Unless an identification or a file is still on its way: the channel identifies
  // itself and switches off after its remote user leaves.
  if (GLB_locked[channel_].load() != LOCK_BUSY) services_.channels[channel_].SignOffRemoteUser();
  lineEnd_ = 0;
}

void RemoteSession::Receive(const ReceivedBlock& received) {
  QByteArray block = received.typed;
  lineEnd_ = 0;
  if (loggedIn_) {
    lineBuffer_.clear();
  } else {
    const qsizetype zero = block.indexOf('\0');
    lineBuffer_ += zero < 0 ? block : block.left(zero);
    lineEnd_ = static_cast<int>(lineBuffer_.indexOf('\n'));
    if (lineEnd_ == 0) {
      lineBuffer_.clear();
    } else if (lineEnd_ < 0 && lineBuffer_.size() > kMaxLine) {
      if (!LoginFailed(AUTH_NO_MATCH)) return;
    } else if (lineEnd_ > 0) {
      if (!Login(lineBuffer_)) return;
      if (loggedIn_) {
        // The buffer held no line feed before this block, so the first one in the
        // block ended the code; from there on every byte is a byte.
        block = block.mid(block.indexOf('\n'));
        lineBuffer_ = lineBuffer_.mid(lineEnd_ + 1);
      }
    }
  }

  if (!loggedIn_) {
    qsizetype typed = 0;
    for (const char c : block) typed += c != '\r' && c != '\n';
    if (typed > 0) Send(QByteArray(typed, '*'));
    return;
  }
  if (!writePermission_ || block.isEmpty()) return;
  services_.panel.SetChannelStatusIcon(channel_, STATUS_FILE);
  ChannelControl& channel = services_.channels[channel_];
  if (!channel.Available()) return;  // no engine: the typing goes nowhere
  const QByteArray text = services_.macros.Expand(block);
  channel.SendText(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

bool RemoteSession::Login(QByteArray line) {
  if (loggedIn_) return true;
  const qsizetype lineFeed = line.indexOf('\n');
  if (lineFeed >= 0) line.truncate(lineFeed);
  const qsizetype carriageReturn = line.indexOf('\r');
  if (carriageReturn >= 0) line.truncate(carriageReturn);

  const int result = CheckPassword(line, channel_, writePermission_);
  if (result != AUTH_OK) return LoginFailed(result);
  if (linkState_ == LINK_CONNECTED) transport_->HideTyping(false);
  Send(texts::Accepted(channel_ + 1));
  Send(texts::Rights(writePermission_));
  Send(texts::Help());
  Send(texts::Rule());
  if (!services_.panel.TxOnBox(channel_).Checked() && writePermission_) {
    services_.channels[channel_].WelcomeRemoteUser();
  }
  services_.log.WriteLog(texts::LoginLine(peerAddress_, channel_ + 1, writePermission_));
  loggedIn_ = true;
  loginTimer_->stop();
  return true;
}

bool RemoteSession::LoginFailed(int result) {
  services_.log.WriteLog(texts::FailedLine(peerAddress_, channel_ + 1));
  Send(result == AUTH_NOT_ALLOWED ? texts::NotAllowed() : texts::Failed());
  lineBuffer_.clear();
  lineEnd_ = 0;
  if (++failureCount_ <= 3) {
    Send(texts::RetryPrompt());
    return true;
  }
  AddBadHost(peerAddress_, services_.clock.Now());
  BadHostDisconnect();
  return false;
}

}  // namespace tarnvik
