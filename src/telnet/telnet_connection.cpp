#include "telnet/telnet_connection.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include "remote/remote_session.h"

namespace tarnvik {
namespace {

static_assert(RemoteSession::kUnsentErrorCode == QAbstractSocket::TemporaryError);

// Telnet commands (the byte after IAC).
constexpr std::uint8_t kIac = 255;
constexpr std::uint8_t kSubBegin = 250;
constexpr std::uint8_t kSubEnd = 240;
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kDont = 254;

}  // namespace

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
  iac_ = Iac::kData;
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
    ReceivedBlock block;
    block.raw = socket_->read(kMaxBlock);
    if (block.raw.isEmpty()) break;
    // Negotiation is stripped only before login; after it every byte is a byte.
    if (!session_.LoggedIn()) block.typed = StripNegotiation(block.raw, block.offsets);
    session_.Receive(block);
  }
}

QByteArray TelnetConnection::StripNegotiation(const QByteArray& block, QList<int>& offsets) {
  QByteArray typed;
  typed.reserve(block.size());
  offsets.clear();
  offsets.reserve(block.size());
  for (int i = 0; i < block.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(block[i]);
    switch (iac_) {
      case Iac::kData:
        if (b == kIac) {
          iac_ = Iac::kCommand;
        } else {
          typed.append(static_cast<char>(b));
          offsets.append(i);
        }
        break;
      case Iac::kCommand:
        if (b == kIac) {  // an escaped 255 is typing
          typed.append(static_cast<char>(b));
          offsets.append(i);
          iac_ = Iac::kData;
        } else if (b >= kWill && b <= kDont) {
          iac_ = Iac::kOption;
        } else if (b == kSubBegin) {
          iac_ = Iac::kSub;
        } else {
          iac_ = Iac::kData;
        }
        break;
      case Iac::kOption:
        iac_ = Iac::kData;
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

}  // namespace tarnvik
