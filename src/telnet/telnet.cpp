/*
 * Runs a telnet gateway in which each channel has a listener and one lasting user socket that
 * successive callers borrow. A connection passes from the listener's accept loop to the user
 * socket, which collects a code line, checks it and then feeds typed bytes to the channel. Several
 * steps let the event loop run in between, so a caller can vanish or be replaced halfway; a serial
 * number and a few flags let the resumed code notice. Teardown drops the socket's signals first,
 * so a deliberate close does not come back as a hang-up.
 */
#include "telnet/telnet.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cerrno>
#include <cstring>

#include "panel/operator_log.h"
#include "panel/panel.h"
#include "panel/station_clock.h"
#include "programming/text_macros.h"
#include "signal/channel_state.h"
#include "remote/access_files.h"

namespace tarnvik {
namespace {

static_assert(Telnet::kUnsentErrorCode == QAbstractSocket::TemporaryError);

constexpr int kBacklog = 5;
constexpr qint64 kReadBuffer = 16 * 1024;  // what Qt may hold for us unread

// Telnet commands (the byte after IAC).
constexpr std::uint8_t kIac = 255;
constexpr std::uint8_t kSubBegin = 250;
constexpr std::uint8_t kSubEnd = 240;
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kDont = 254;

const QByteArray kGreeting = "Welcome to WinVelmora Gateway, you are connecting to Channel ";
const QByteArray kPrompt = "Please input your authentication code :";
const QByteArray kBadHostText =
    "\nYour system has made the BadHost list.\nPlease contact the system administrator.\nGoodBy\n";
const QByteArray kNotAllowedText = "\nERROR: User not authorized for this channel.\n Please input your code :";
const QByteArray kFailedText = "\nERROR: Authentication Failed.\nPlease input your code :";
const QByteArray kWriteText = "\tYou have write privledge, enjoy\n";
const QByteArray kReadOnlyText =
    "\tYou do NOT have write privledge, but you can monitor,\n\tanything you send gets placed in the bit bucket\n";

// Pads to four places, so 7 becomes three blanks and "7"; longer numbers are not cut.
QByteArray Format4(int value) { return QString::asprintf("%4i", value).toLatin1(); }

// IPv4 callers reaching an IPv6 listener keep their dotted decimal address.
QByteArray AddressText(const QHostAddress& address) {
  if (address.isNull()) return "Unknown Peer";
  bool ok = false;
  const quint32 v4 = address.toIPv4Address(&ok);
  if (ok) return QHostAddress(v4).toString().toLatin1();
  return address.toString().toLatin1();
}

// The socket goes on its own: it flushes what waits, then deletes itself, or is cut
// off when the caller does not take the data in time.
void CloseGracefully(QTcpSocket* socket) {
  // Unread input would make the close a reset that can overtake the text sent last.
  socket->readAll();
  // Connected before the disconnect below, which may finish at once when nothing is waiting to be
  // written.
  QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
  socket->disconnectFromHost();
  // A socket that is already unconnected will not signal disconnected again, so it is scheduled
  // for deletion here.
  if (socket->state() == QAbstractSocket::UnconnectedState) {
    socket->deleteLater();
    return;
  }
  // The socket is also the timer's context object: if it is deleted earlier, the callback is
  // dropped and never touches a dead pointer.
  QTimer::singleShot(Telnet::kDrainMs, socket, [socket] {
    socket->abort();
    socket->deleteLater();
  });
}

// A stream socket bound to address:port, listening; the platform's error code on failure.
int OpenSocket(const QHostAddress& address, int port, int& fd, int& error) {
  // Large enough for either address family; length later tells bind how much of it is in use.
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family = AF_INET6;
  bool dual = false;
  // The wildcard address gets one IPv6 socket that also takes IPv4 callers. A specific address
  // gets a socket of its own family.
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
  // SO_REUSEADDR lets a new run bind the port while connections of the previous one still sit in
  // TIME_WAIT.
  const int on = 1, off = 0;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (family == AF_INET6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(static_cast<std::uint16_t>(port));
    // IPV6_V6ONLY has to be settled before bind. It is switched off for the wildcard, whatever the
    // system default, and on for a specific IPv6 address.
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
    // dual is still true here when the IPv6 attempt fell back to IPv4, hence the second wildcard.
    a->sin_addr.s_addr = dual ? htonl(INADDR_ANY) : htonl(address.toIPv4Address());
    length = sizeof(sockaddr_in);
  }
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
    // errno is saved before close, which may overwrite it. A port that is already taken is
    // reported here, as kCannotCreate.
    error = errno;
    ::close(fd);
    fd = -1;
    return ListenPorts::kCannotCreate;
  }
  if (::listen(fd, kBacklog) != 0) {
    error = errno;
    ::close(fd);
    fd = -1;
    return ListenPorts::kCannotListen;
  }
  error = 0;
  return 0;
}

}  // namespace

Telnet::Telnet(TelnetServices& services, int channel, Telnet* user, QObject* parent)
    : QObject(parent), services_(services), user_(user), channel_(channel) {
  // The user pointer decides the role for the object's whole life: with it, a server and no login
  // timer; without it, a timer and no server. Code used by both roles must test these pointers.
  if (user_) {
    server_ = new QTcpServer(this);
    connect(server_, &QTcpServer::newConnection, this, &Telnet::OnAccept);
  } else {
    loginTimer_ = new QTimer(this);
    loginTimer_->setSingleShot(true);
    connect(loginTimer_, &QTimer::timeout, this, [this] {
      // A timeout already under way may find the caller gone or just logged in, so both are
      // checked again.
      if (socket_ && !loggedIn_) OnClose();
    });
  }
}

Telnet::~Telnet() {
  // A socket destroyed with us still reports its disconnection; nobody is left to hear it.
  if (socket_) socket_->disconnect(this);
  if (server_) server_->disconnect(this);
}

// Any slot may run inside this call, including OnClose, OnAccept and Reset. A caller of it must
// afterwards recheck what it relies on, usually by comparing serial_.
void Telnet::DispatchPending() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

qint64 Telnet::BytesToWrite() const { return socket_ ? socket_->bytesToWrite() : 0; }

QByteArray Telnet::PortText() const { return Format4(port_); }

int Telnet::OpenListenPort(int port, int& error) {
  // A listener left open by an earlier run is closed first, so its port is free to be bound again.
  if (server_->isListening()) server_->close();
  port_ = port;
  int fd = -1;
  const int result = OpenSocket(services_.listenAddress, port, fd, error);
  if (result != 0) {
    linkState_ = LINK_FAILED;
    return result;
  }
  // On success the server owns the descriptor and closes it; on failure it is still ours to close.
  if (!server_->setSocketDescriptor(fd)) {
    ::close(fd);
    error = EBADF;
    linkState_ = LINK_FAILED;
    return ListenPorts::kCannotListen;
  }
  linkState_ = LINK_LISTENING;
  return 0;
}

void Telnet::Reset() {
  // Read before the state is overwritten, because it decides between flushing and cutting off.
  const bool failed = linkState_ == LINK_FAILED;
  linkState_ = LINK_IDLE;
  if (server_) server_->close();
  // A stalled caller would hold a graceful close for nothing.
  Detach(!failed);
}

// The channel's listener is left alone, so a new caller can connect afterwards.
void Telnet::CloseConnection() {
  const bool failed = linkState_ == LINK_FAILED;
  linkState_ = LINK_IDLE;
  loggedIn_ = false;
  Detach(!failed);
}

void Telnet::Detach(bool graceful) {
  // Counted even without a socket, so an accept or login waiting in DispatchPending sees that it
  // was overtaken.
  ++serial_;
  if (loginTimer_) loginTimer_->stop();
  QTcpSocket* socket = socket_;
  socket_ = nullptr;
  if (!socket) return;
  // Must come before the close: abort can emit disconnected at once, which would run OnClose in
  // the middle of the teardown.
  socket->disconnect(this);
  if (graceful) {
    CloseGracefully(socket);
  } else {
    socket->abort();
    socket->deleteLater();
  }
}

// A failed send returns 0 the first time and marks the link failed; later calls then return -1. A
// zero or negative length on a connected link returns 0 and changes nothing.
int Telnet::Send(const char* buffer, int length) {
  if (linkState_ != LINK_CONNECTED) return -1;
  if (length <= 0) return 0;
  if (!socket_) {
    // Qt has let go of the socket under us: the same as a send that fails.
    SendFailed(QAbstractSocket::UnknownSocketError);
    return 0;
  }
  // Qt would buffer without end for a caller who does not read.
  if (socket_->bytesToWrite() + length > kMaxUnsent) {
    SendFailed(kUnsentErrorCode);
    return 0;
  }
  const qint64 written = socket_->write(buffer, length);
  if (written < 0) {
    SendFailed(socket_->error());
    return 0;
  }
  return static_cast<int>(written);
}

// The socket is not closed here, so this can be called from deep inside a send. It is let go by a
// later close, reset or accept.
void Telnet::SendFailed(int code) {
  linkState_ = LINK_FAILED;
  services_.log.WriteLog(QString::asprintf("Telnet::Send socket error %i Channel %i", code, channel_).toLatin1());
}

void Telnet::OnAccept() {
  // Accepts run one at a time: a nested one could take the user socket from the
  // caller whose banned-host check is still running.
  if (acceptRunning_) return;
  acceptRunning_ = true;
  // Drains the whole queue, since a nested call returned without taking its connection. Both
  // conditions are tested again each round because a Stop during the check closes the server.
  while (server_->isListening() && server_->hasPendingConnections()) {
    QTcpSocket* socket = server_->nextPendingConnection();
    if (!socket) break;
    Telnet& user = User();
    // A failed link does not count as connected, so a new caller can take over from one that
    // stopped reading.
    if (user.LinkState() == LINK_CONNECTED) {
      Reject(socket);
      continue;
    }
    // What a failed user socket still holds goes without a word.
    user.Detach(false);
    user.socket_ = socket;
    // The server is the socket's first parent; from here the user socket owns it.
    socket->setParent(&user);
    socket->setReadBufferSize(kReadBuffer);
    // Taken after the Detach above, which changes it. Read earlier, it would never match below and
    // the new caller would be dropped.
    const std::uint64_t serial = user.serial_;
    connect(socket, &QTcpSocket::readyRead, &user, &Telnet::OnReceive);
    connect(socket, &QTcpSocket::disconnected, &user, &Telnet::OnClose);
    // The object is reused, so nothing of the previous caller may remain: no login, no half-typed
    // line, no unfinished negotiation.
    user.loggedIn_ = false;
    user.writePermission_ = false;
    user.lineBuffer_.clear();
    user.lineEnd_ = 0;
    user.iac_ = Iac::kData;
    user.port_ = port_;
    peerAddress_ = AddressText(socket->peerAddress());
    user.peerAddress_ = peerAddress_;

    // The banned-host check lets events run. While this flag is set, OnReceive leaves input in the
    // socket and OnClose just notes the hang-up.
    user.callerArriving_ = true;
    user.closedWhileArriving_ = false;
    const bool banned = IsBadHost(peerAddress_, &Telnet::DispatchPending);
    user.callerArriving_ = false;
    if (user.serial_ != serial) continue;  // Stop came meanwhile
    if (banned) {
      BadHostDisconnect();
      continue;
    }
    services_.log.WriteLog("Accept from [" + peerAddress_ + "] on Port " + PortText());
    // Has to precede the greeting, because Send refuses unless the link is connected.
    user.linkState_ = LINK_CONNECTED;
    services_.programs[channel_].SetCaption(
        QString::fromLatin1("Connect from [" + peerAddress_ + "] on Port " + PortText()));
    // The caller hung up during the check. The postponed OnClose runs now, so the log shows a
    // disconnect to match the accept.
    if (user.closedWhileArriving_) {
      user.OnClose();
      continue;
    }
    user.Send(kGreeting + Format4(channel_ + 1) + "\n");
    user.Send(kPrompt);
    user.failureCount_ = 0;
    if (services_.loginGraceMs > 0) user.loginTimer_->start(services_.loginGraceMs);
    // Input that came during the check found the handler closed; nothing may announce it again.
    if (user.socket_ && user.socket_->bytesAvailable() > 0) {
      // Queued, so it runs from the event loop and not inside this accept sequence.
      QMetaObject::invokeMethod(&user, &Telnet::OnReceive, Qt::QueuedConnection);
    }
  }
  acceptRunning_ = false;
}

// peerAddress_ is the listener's own copy from the last accept, so the text names the caller who
// holds the channel.
void Telnet::Reject(QTcpSocket* socket) {
  const QByteArray text = "Port already has connection from [" + peerAddress_ +
                          "] \n\r        Only one connection is allowed at any one time.\n\r"
                          "        Connection Reset, please try later...\n\r";
  // Written straight to this socket: Send would go to the connected user.
  socket->write(text);
  CloseGracefully(socket);
  services_.log.WriteLog("Rejected    [" + peerAddress_ + "] on Port " + PortText());
}

// Called on the listener for a known bad host and on the user socket after repeated failures;
// User() leads to the same connection in both cases.
void Telnet::BadHostDisconnect() {
  Telnet& user = User();
  services_.log.WriteLog("BadHost Disconnect " + peerAddress_);
  // Whatever the link state says, the caller is told.
  if (user.socket_) user.socket_->write(kBadHostText);
  user.linkState_ = LINK_IDLE;
  user.Detach(true);
}

void Telnet::OnClose() {
  if (callerArriving_) {
    closedWhileArriving_ = true;
    return;
  }
  if (linkState_ == LINK_CONNECTED) {
    services_.log.WriteLog(QString::asprintf("Telnet Closing Channel %i", channel_).toLatin1());
  }
  linkState_ = LINK_IDLE;
  lineBuffer_.clear();
  Detach(false);
  // Built before peerAddress_ is replaced, so the log and the caption still show who left.
  const QByteArray text = "Disconnect  [" + peerAddress_ + "] on Port " + PortText();
  services_.log.WriteLog(text);
  services_.programs[channel_].SetCaption(QString::fromLatin1(text));
  peerAddress_ = "Disconnected";
  loggedIn_ = false;
  // Unless an identification or a file is still on its way: the channel identifies
  // itself and switches off after its remote user leaves.
  if (GLB_locked[channel_].load() != LOCK_BUSY) services_.channels[channel_].SignOffRemoteUser();
  lineEnd_ = 0;
}

void Telnet::OnReceive() {
  // Nested calls leave the bytes to the running one, which reads until none is left.
  if (receiving_ || callerArriving_) return;
  receiving_ = true;
  // socket_ is tested each round because handling a block can end the connection.
  while (socket_ && socket_->bytesAvailable() > 0) {
    const QByteArray block = socket_->read(kMaxBlock);
    if (block.isEmpty()) break;
    HandleBlock(block);
  }
  receiving_ = false;
}

// The state lives in iac_, so a command split between two blocks is still recognised. The bytes
// 255, 251, 1, 65 leave "A" with offset 3.
QByteArray Telnet::StripNegotiation(const QByteArray& block, QList<int>& offsets) {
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
        // Only 255 followed by 240 ends a subnegotiation; an escaped 255 inside it stays part of
        // it.
        iac_ = b == kSubEnd ? Iac::kData : Iac::kSub;
        break;
    }
  }
  return typed;
}

void Telnet::HandleBlock(QByteArray block) {
  const std::uint64_t serial = serial_;
  lineEnd_ = 0;
  if (loggedIn_) {
    lineBuffer_.clear();
  } else {
    QList<int> offsets;
    const QByteArray raw = block;
    block = StripNegotiation(raw, offsets);
    const qsizetype zero = block.indexOf('\0');
    lineBuffer_ += zero < 0 ? block : block.left(zero);
    lineEnd_ = static_cast<int>(lineBuffer_.indexOf('\n'));
    // A bare line feed is ignored, but CR LF gives lineEnd_ 1 and counts as an attempt with an
    // empty code.
    if (lineEnd_ == 0) {
      lineBuffer_.clear();
    } else if (lineEnd_ < 0 && lineBuffer_.size() > kMaxLine) {
      LoginFailed(AUTH_NO_MATCH);
      if (serial_ != serial) return;
    } else if (lineEnd_ > 0) {
      Login(lineBuffer_);
      // The caller left or was banned during Login, and this object may already serve somebody
      // else.
      if (serial_ != serial) return;
      // With raw bytes 255, 253, 1, "ab", LF, "x", the typed text has its line feed at 2 and
      // offsets gives 5, so the block continues as LF and "x".
      if (loggedIn_) {
        // The buffer held no line feed before this block, so the first one in the
        // block ended the code; from there on every byte is a byte.
        block = raw.mid(offsets[block.indexOf('\n')]);
        lineBuffer_ = lineBuffer_.mid(lineEnd_ + 1);
      }
    }
  }

  if (!loggedIn_) {
    qsizetype typed = 0;
    // The echo hides the code: "ab" with CR LF is answered by two stars.
    for (const char c : block) typed += c != '\r' && c != '\n';
    if (typed > 0) Send(QByteArray(typed, '*'));
    return;
  }
  if (!writePermission_ || block.isEmpty()) return;
  services_.panel.SetChannelStatusIcon(channel_, STATUS_FILE);
  DispatchPending();
  ChannelControl& channel = services_.channels[channel_];
  if (!channel.Available()) return;  // no engine: the typing goes nowhere
  const QByteArray text = services_.macros.Expand(block);
  // The view points into text, which lives until the call returns.
  channel.SendText(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

void Telnet::Login(QByteArray line) {
  if (loggedIn_) return;
  const qsizetype lineFeed = line.indexOf('\n');
  // Cut at the line feed and then at the carriage return, so "abc" followed by CR LF is checked as
  // "abc".
  if (lineFeed >= 0) line.truncate(lineFeed);
  const qsizetype carriageReturn = line.indexOf('\r');
  if (carriageReturn >= 0) line.truncate(carriageReturn);

  const int result = CheckPassword(line, channel_, writePermission_);
  if (result != AUTH_OK) {
    LoginFailed(result);
    return;
  }
  Send("\nPassword accepted, You are now connected to Velmora Channel " + Format4(channel_ + 1) + "\n");
  Send(writePermission_ ? kWriteText : kReadOnlyText);
  Send(QByteArray(59, '-') + "\n");
  if (!services_.panel.TxOnBox(channel_).Checked() && writePermission_) {
    services_.channels[channel_].WelcomeRemoteUser();
  }
  // loggedIn_ is still false while events run, so Echo passes nothing on yet. The login timer is
  // still running too; if it closes the connection, the serial number shows it.
  const std::uint64_t serial = serial_;
  DispatchPending();
  // A caller who left meanwhile must not hand the login to the next one.
  if (serial_ != serial) return;
  services_.log.WriteLog("Login : " + peerAddress_ + " on Ch " + QByteArray::number(channel_ + 1) +
                         (writePermission_ ? " ReadWrite" : " ReadOnly"));
  loggedIn_ = true;
  loginTimer_->stop();
}

void Telnet::LoginFailed(int result) {
  services_.log.WriteLog("Failed [" + peerAddress_ + "] on Ch " + Format4(channel_ + 1));
  Send(result == AUTH_NOT_ALLOWED ? kNotAllowedText : kFailedText);
  lineBuffer_.clear();
  lineEnd_ = 0;
  // Failures one to three leave the caller free to try again; the fourth adds the address to the
  // bad hosts and disconnects.
  if (++failureCount_ > 3) {
    AddBadHost(peerAddress_, services_.clock.Now());
    BadHostDisconnect();
  }
}

TelnetGateway::TelnetGateway(Panel& panel, OperatorLog& log, TextMacros& macros, Channels& channels,
                             ChannelPrograms& programs, const StationClock& clock, int portBase,
                             const QHostAddress& listenAddress, int loginGraceMs, QObject* parent)
    : QObject(parent),
      services_{panel, log, macros, channels, programs, clock, listenAddress, portBase, loginGraceMs} {
  // Users come first because each listener keeps a plain pointer to its user. Neither gets a
  // QObject parent, so the unique_ptr alone deletes it.
  for (int c = 0; c < kChannelCount; ++c) {
    users_[c] = std::make_unique<Telnet>(services_, c, nullptr);
    listeners_[c] = std::make_unique<Telnet>(services_, c, users_[c].get());
  }
}

// Members go in reverse order of declaration: the listeners before the users they point to, and
// services_, which both refer to, last.
TelnetGateway::~TelnetGateway() = default;

int TelnetGateway::OpenListenPort(int channel, int port, int& error) {
  if (!Valid(channel)) {
    error = EINVAL;
    return kCannotCreate;
  }
  // With a portBase of 7000, a request for port 6003 opens 7003.
  return listeners_[channel]->OpenListenPort(port - kStationPortBase + services_.portBase, error);
}

void TelnetGateway::ResetChannel(int channel) {
  if (!Valid(channel)) return;
  // Resetting the user changes its serial number, so an accept still in its banned-host check
  // drops that caller.
  users_[channel]->Reset();
  listeners_[channel]->Reset();
}

bool TelnetGateway::Connected(int channel) const {
  return Valid(channel) && users_[channel]->LinkState() == LINK_CONNECTED;
}

QByteArray TelnetGateway::PeerAddress(int channel) const {
  return Valid(channel) ? users_[channel]->PeerAddress() : QByteArray();
}

void TelnetGateway::CloseConnection(int channel) {
  if (Valid(channel)) users_[channel]->CloseConnection();
}

// Send's result is ignored: after a failure the link is no longer connected and further characters
// are discarded.
void TelnetGateway::Echo(int channel, std::uint8_t character) {
  if (!Valid(channel) || !users_[channel]->LoggedIn()) return;
  const char byte = static_cast<char>(character);
  users_[channel]->Send(&byte, 1);
}

}  // namespace tarnvik
