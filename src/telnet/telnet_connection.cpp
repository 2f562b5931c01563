#include "telnet/telnet_connection.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include "remote/remote_session.h"

namespace tarnvik {

static_assert(RemoteSession::kUnsentErrorCode == QAbstractSocket::TemporaryError);

TelnetConnection::TelnetConnection(RemoteSession& session, QObject* parent) : QObject(parent), session_(session) {}

TelnetConnection::~TelnetConnection() {
  // A socket destroyed with us still reports its disconnection; nobody is left to hear it.
  if (socket_) socket_->disconnect(this);
  session_.Forget(*this);
}

void TelnetConnection::Take(QTcpSocket* socket) {
  Close(false);
  socket_ = socket;
  socket->setParent(this);
  socket->setReadBufferSize(kReadBuffer);
  connect(socket, &QTcpSocket::readyRead, this, &TelnetConnection::OnReadyRead);
  connect(socket, &QTcpSocket::disconnected, this, [this] { session_.Leave(); });
  bytesRead_ = 0;
  iac_ = Iac::kData;
  verb_ = 0;
  afterCr_ = false;
  hideTyping_ = false;
  echo_ = suppressGoAhead_ = theirGoAhead_ = Side::kNo;
}

qint64 TelnetConnection::BytesToWrite() const { return socket_ ? socket_->bytesToWrite() : 0; }

qint64 TelnetConnection::Write(const char* bytes, qsizetype length, int& error) {
  if (!socket_) {
    // Qt has let go of the socket under us: the same as a write that fails.
    error = QAbstractSocket::UnknownSocketError;
    return -1;
  }
  const qint64 written = socket_->write(bytes, length);
  if (written < 0) error = socket_->error();
  return written;
}

bool TelnetConnection::OverBound(qsizetype more) const {
  // Qt would buffer without end for a caller who does not read.
  return socket_ && socket_->bytesToWrite() + more > kMaxUnsent;
}

QByteArray TelnetConnection::PeerAddress() const {
  return AddressText(socket_ ? socket_->peerAddress() : QHostAddress());
}

void TelnetConnection::HideTyping(bool hide) {
  hideTyping_ = hide;
  Want(echo_, hide, kEcho);
  if (hide) Want(suppressGoAhead_, true, kSuppressGoAhead);
}

void TelnetConnection::Close(bool graceful) {
  QTcpSocket* socket = socket_;
  socket_ = nullptr;
  if (!socket) return;
  socket->disconnect(this);
  if (graceful) {
    CloseGracefully(socket);
  } else {
    socket->abort();
    socket->deleteLater();
  }
}

void TelnetConnection::CloseGracefully(QTcpSocket* socket) {
  // Unread input would make the close a reset that can overtake the text sent last.
  socket->readAll();
  QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
  socket->disconnectFromHost();
  if (socket->state() == QAbstractSocket::UnconnectedState) {
    socket->deleteLater();
    return;
  }
  QTimer::singleShot(kDrainMs, socket, [socket] {
    socket->abort();
    socket->deleteLater();
  });
}

QByteArray TelnetConnection::AddressText(const QHostAddress& address) {
  if (address.isNull()) return "Unknown Peer";
  bool ok = false;
  const quint32 v4 = address.toIPv4Address(&ok);
  if (ok) return QHostAddress(v4).toString().toLatin1();
  return address.toString().toLatin1();
}

void TelnetConnection::OnReadyRead() {
  // The session may let go of the caller on any block (a fourth failed code).
  while (socket_ && socket_->bytesAvailable() > 0) {
    const QByteArray raw = socket_->read(kMaxBlock);
    if (raw.isEmpty()) break;
    bytesRead_ += raw.size();
    ReceivedBlock block;
    block.typed = Decode(raw);
    if (!block.typed.isEmpty()) session_.Receive(block);
  }
}

QByteArray TelnetConnection::Decode(const QByteArray& block) {
  QByteArray typed;
  typed.reserve(block.size());
  // A client in character mode sends CR NUL for its Return key: a line end, as CR LF.
  auto data = [&](std::uint8_t b) {
    const bool nulAfterCr = afterCr_ && b == 0;
    afterCr_ = b == '\r';
    typed.append(nulAfterCr ? '\n' : static_cast<char>(b));
  };
  for (const char c : block) {
    const auto b = static_cast<std::uint8_t>(c);
    switch (iac_) {
      case Iac::kData:
        if (b == kIac) {
          iac_ = Iac::kCommand;
        } else {
          data(b);
        }
        break;
      case Iac::kCommand:
        iac_ = Iac::kData;
        if (b == kIac) {
          afterCr_ = false;
          typed.append(static_cast<char>(b));  // an escaped 255
        } else if (b >= kWill) {
          verb_ = b;
          iac_ = Iac::kOption;
        } else if (b == kSubBegin) {
          iac_ = Iac::kSub;
        } else if (b < kSubEnd) {
          // No command at all: a raw client's 255 is a character like any other.
          typed.append(static_cast<char>(kIac));
          data(b);
        }  // the other commands (NOP, AYT, interrupt, go-ahead...) ask nothing of us
        break;
      case Iac::kOption:
        iac_ = Iac::kData;
        Negotiate(verb_, b);
        break;
      case Iac::kSub:
        if (b == kIac) iac_ = Iac::kSubCommand;
        break;
      case Iac::kSubCommand:
        iac_ = b == kSubEnd ? Iac::kData : Iac::kSub;
        break;
    }
  }
  return typed;
}

void TelnetConnection::Negotiate(std::uint8_t verb, std::uint8_t option) {
  const bool yes = verb == kWill || verb == kDo;
  if (verb == kDo || verb == kDont) {
    if (option == kEcho) {
      Asked(echo_, yes, hideTyping_, option, true);
    } else if (option == kSuppressGoAhead) {
      Asked(suppressGoAhead_, yes, true, option, true);
    } else if (yes) {
      SendCommand(kWont, option);
    }
  } else if (option == kSuppressGoAhead) {
    Asked(theirGoAhead_, yes, true, option, false);
  } else if (yes) {
    SendCommand(kDont, option);
  }
}

void TelnetConnection::Want(Side& side, bool yes, std::uint8_t option) {
  if (yes && (side == Side::kNo || side == Side::kWantNo)) {
    side = Side::kWantYes;
    SendCommand(kWill, option);
  } else if (!yes && (side == Side::kYes || side == Side::kWantYes)) {
    side = Side::kWantNo;
    SendCommand(kWont, option);
  }
}

void TelnetConnection::Asked(Side& side, bool yes, bool wanted, std::uint8_t option, bool ours) {
  const std::uint8_t agree = ours ? kWill : kDo;
  const std::uint8_t refuse = ours ? kWont : kDont;
  if (!yes) {
    // A request to leave a mode is always granted, and acknowledged only if we were in it.
    if (side == Side::kYes) SendCommand(refuse, option);
    side = Side::kNo;
    return;
  }
  switch (side) {
    case Side::kNo:
      if (wanted) side = Side::kYes;
      SendCommand(wanted ? agree : refuse, option);
      break;
    case Side::kWantYes:
      side = Side::kYes;  // the answer to our offer
      break;
    case Side::kWantNo:
      // It answers an offer our withdrawal has crossed; the withdrawal settles it.
      side = Side::kNo;
      break;
    case Side::kYes:
      break;  // never acknowledge a mode already in force: that is how loops start
  }
}

void TelnetConnection::SendCommand(std::uint8_t verb, std::uint8_t option) {
  // A client that keeps asking and never reads gets no more answers.
  if (!socket_ || OverBound(3)) return;
  const char command[3] = {static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
  socket_->write(command, sizeof command);
}

}  // namespace tarnvik
