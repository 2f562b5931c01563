/*
 * Opens one channel's listening port with plain socket calls, hands the descriptor to a QTcpServer
 * and passes its callers on. Open builds the bound socket and records the outcome in the link
 * state; later Qt's newConnection signal brings control to OnNewConnection. There a caller goes
 * into the channel's user connection and then to the session, or is rejected through a short-lived
 * transport when the session already has its user.
 */
#include "telnet/telnet_listener.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "remote/remote_session.h"
#include "remote/remote_transport.h"
#include "station/listen_ports.h"
#include "telnet/telnet_connection.h"

namespace tarnvik {
namespace {

// A caller turned away at the port: told why, then let go; nothing of it is kept.
class TurnedAway : public RemoteTransport {
 public:
  explicit TurnedAway(QTcpSocket& socket) : socket_(socket) {}
  qint64 Write(const char* bytes, qsizetype length, int& error) override {
    const qint64 written = socket_.write(bytes, length);
    if (written < 0) error = socket_.error();
    return written;
  }
  bool OverBound(qsizetype) const override { return false; }
  QByteArray PeerAddress() const override { return TelnetConnection::AddressText(socket_.peerAddress()); }
  void HideTyping(bool) override {}
  // Either way the socket deletes itself later, so it outlives this object, which merely borrows
  // it.
  void Close(bool graceful) override {
    if (graceful) {
      TelnetConnection::CloseGracefully(&socket_);
    } else {
      socket_.abort();
      socket_.deleteLater();
    }
  }

 private:
  QTcpSocket& socket_;
};

// A stream socket bound to address:port, listening; the platform's error code on failure.
int OpenSocket(const QHostAddress& address, int port, int& fd, int& error) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family = AF_INET6;
  bool dual = false;
  if (address == QHostAddress(QHostAddress::Any)) {
    dual = true;
  } else if (address.protocol() == QAbstractSocket::IPv4Protocol) {
    family = AF_INET;
  }
  fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 && dual && (errno == EAFNOSUPPORT || errno == EPROTONOSUPPORT)) {
    // A system without IPv6 still serves IPv4 callers.
    family = AF_INET;
    fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  }
  if (fd < 0) {
    error = errno;
    return ListenPorts::kCannotCreate;
  }
  // SO_REUSEADDR lets the port be bound again while connections of an earlier listener still
  // linger in TIME_WAIT.
  const int on = 1, off = 0;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (family == AF_INET6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(static_cast<std::uint16_t>(port));
    if (dual) {
      a->sin6_addr = in6addr_any;
      ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    } else {
      const Q_IPV6ADDR bytes = address.toIPv6Address();
      std::memcpy(&a->sin6_addr, bytes.c, sizeof bytes.c);
      ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    }
    length = sizeof(sockaddr_in6);
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&storage);
    a->sin_family = AF_INET;
    a->sin_port = htons(static_cast<std::uint16_t>(port));
    // dual is still set here after the fallback from IPv6, so the wildcard is bound. toIPv4Address
    // gives host byte order, hence the htonl.
    a->sin_addr.s_addr = dual ? htonl(INADDR_ANY) : htonl(address.toIPv4Address());
    length = sizeof(sockaddr_in);
  }
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
    // errno is saved before close, which may overwrite it.
    error = errno;
    ::close(fd);
    fd = -1;
    return ListenPorts::kCannotCreate;
  }
  if (::listen(fd, TelnetListener::kBacklog) != 0) {
    error = errno;
    ::close(fd);
    fd = -1;
    return ListenPorts::kCannotListen;
  }
  error = 0;
  return 0;
}

}  // namespace

TelnetListener::TelnetListener(RemoteSession& session, TelnetConnection& connection, const QHostAddress& address,
                               QObject* parent)
    : QObject(parent), session_(session), connection_(connection), address_(address), server_(new QTcpServer(this)) {
  connect(server_, &QTcpServer::newConnection, this, &TelnetListener::OnNewConnection);
}

// The server is a child, destroyed in QObject's destructor after this class's own part is gone; no
// signal may reach OnNewConnection by then.
TelnetListener::~TelnetListener() { server_->disconnect(this); }

int TelnetListener::Open(int port, int& error) {
  // A server that is still listening does not accept another descriptor, and its old socket would
  // hold the port.
  if (server_->isListening()) server_->close();
  port_ = port;
  int fd = -1;
  const int result = OpenSocket(address_, port, fd, error);
  if (result != 0) {
    linkState_ = LINK_FAILED;
    return result;
  }
  // Once taken, the descriptor belongs to the server, which closes it.
  if (!server_->setSocketDescriptor(fd)) {
    ::close(fd);
    error = EBADF;
    linkState_ = LINK_FAILED;
    return ListenPorts::kCannotListen;
  }
  linkState_ = LINK_LISTENING;
  return 0;
}

// A user already accepted keeps the connection; this ends the listening alone.
void TelnetListener::Close() {
  linkState_ = LINK_IDLE;
  server_->close();
}

void TelnetListener::OnNewConnection() {
  // Nothing below runs an event loop, so callers are taken one after the other, each
  // to the end of its banned-host check and greeting.
  while (server_->hasPendingConnections()) {
    QTcpSocket* socket = server_->nextPendingConnection();
    if (!socket) break;
    // Asked anew for each waiting caller: of two in the queue, the second is turned away if the
    // first is still connected after Arrive.
    if (session_.Connected()) {
      TurnedAway caller(*socket);
      session_.Reject(caller, port_);
      continue;
    }
    // Take comes before Arrive: it drops any socket still held and makes the new one the
    // connection's child, so the session has a caller to write to.
    connection_.Take(socket);
    session_.Arrive(connection_, port_);
  }
}

}  // namespace tarnvik
