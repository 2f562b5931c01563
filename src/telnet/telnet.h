#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "channel/channels.h"
#include "programming/channel_program.h"
#include "programming/remote_users.h"
#include "signal/channel_values.h"
#include "telnet/listen_ports.h"
#include "remote/telnet_codes.h"

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace tarnvik {

class OperatorLog;
class Panel;
class StationClock;
class TextMacros;

// What the gateway's sockets reach of the station. Window thread only.
struct TelnetServices {
  Panel& panel;
  OperatorLog& log;
  TextMacros& macros;
  Channels& channels;
  ChannelPrograms& programs;
  const StationClock& clock;
  QHostAddress listenAddress;
  int portBase;
  int loginGraceMs;
};

// One gateway socket, in one of two roles: the listener of a channel (a QTcpServer)
// or its user socket (the QTcpSocket of the channel's one remote user). Window thread.
class Telnet : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMaxBlock = 2046;              // bytes handled per read
  static constexpr int kMaxLine = 1024;               // line buffer before login
  static constexpr qint64 kMaxUnsent = 64 * 1024;     // output waiting for a slow client
  static constexpr int kUnsentErrorCode = 22;         // QAbstractSocket::TemporaryError
  static constexpr int kDrainMs = 5000;               // a closed socket may flush this long

  // user: for a listener, the user socket of its channel; null for a user socket.
  Telnet(TelnetServices& services, int channel, Telnet* user, QObject* parent = nullptr);
  ~Telnet() override;

  // Listener. 0, ListenPorts::kCannotCreate or kCannotListen with errno in error.
  int OpenListenPort(int port, int& error);
  // Idle and closed, without a text, a log line or OnClose.
  void Reset();
  // Bytes queued for the user (fewer after an error), -1 when not connected.
  int Send(const char* buffer, int length);
  int Send(const QByteArray& text) { return Send(text.constData(), static_cast<int>(text.size())); }

  void OnAccept();
  void OnClose();
  void OnReceive();
  void Login(QByteArray line);
  void BadHostDisconnect();
  static void DispatchPending();

  // The operator switched the channel off: idle, nobody logged in, no OnClose.
  void CloseConnection();

  int LinkState() const { return linkState_.load(); }
  const QByteArray& PeerAddress() const { return peerAddress_; }
  const QByteArray& LineBuffer() const { return lineBuffer_; }
  int LineEnd() const { return lineEnd_; }
  bool LoggedIn() const { return loggedIn_; }
  int Channel() const { return channel_; }
  int FailureCount() const { return failureCount_; }
  bool WritePermission() const { return writePermission_; }
  int Port() const { return port_; }
  qint64 BytesToWrite() const;

 private:
  // Telnet option negotiation of a caller who has not logged in yet.
  enum class Iac : std::uint8_t { kData, kCommand, kOption, kSub, kSubCommand };

  Telnet& User() { return user_ ? *user_ : *this; }
  QByteArray PortText() const;
  void Reject(QTcpSocket* socket);
  void LoginFailed(int result);
  void SendFailed(int code);
  // Lets go of the connection; graceful ones flush what waits first.
  void Detach(bool graceful);
  // Removes negotiation from a block; offsets[i] is where byte i stood in it.
  QByteArray StripNegotiation(const QByteArray& block, QList<int>& offsets);
  void HandleBlock(QByteArray block);

  TelnetServices& services_;
  Telnet* user_;

  std::atomic<int> linkState_{LINK_IDLE};
  QByteArray peerAddress_;
  QByteArray lineBuffer_;
  int lineEnd_ = 0;
  bool loggedIn_ = false;
  int channel_;
  int failureCount_ = 0;
  bool writePermission_ = false;

  int port_ = 0;
  QTcpServer* server_ = nullptr;
  QPointer<QTcpSocket> socket_;
  QTimer* loginTimer_ = nullptr;
  // Changes with every caller taken and every connection let go, so work resumed
  // after DispatchPending can tell that its caller is gone.
  std::uint64_t serial_ = 0;
  bool acceptRunning_ = false;        // listener: one accept sequence at a time
  bool callerArriving_ = false;       // user socket: its accept sequence is running
  bool closedWhileArriving_ = false;
  bool receiving_ = false;
  Iac iac_ = Iac::kData;
};

// The telnet gateway: a listener and a user socket per channel, created here and
// reused for every run and caller. Window thread; the engine's transmit echo arrives
// posted, through Echo.
class TelnetGateway : public QObject, public ListenPorts, public RemoteUsers {
  Q_OBJECT
 public:
  static constexpr int kStationPortBase = 6000;

  // The ports the station asks for (6000 + channel) are moved to portBase + channel.
  // A caller still not logged in after loginGraceMs is disconnected (0: never).
  TelnetGateway(Panel& panel, OperatorLog& log, TextMacros& macros, Channels& channels,
                ChannelPrograms& programs, const StationClock& clock, int portBase = kStationPortBase,
                const QHostAddress& listenAddress = QHostAddress::Any, int loginGraceMs = 120000,
                QObject* parent = nullptr);
  ~TelnetGateway() override;

  int OpenListenPort(int channel, int port, int& error) override;
  void ResetChannel(int channel) override;

  bool Connected(int channel) const override;
  QByteArray PeerAddress(int channel) const override;
  void CloseConnection(int channel) override;

  // The transmit echo of one character, for a logged-in user only.
  void Echo(int channel, std::uint8_t character);

  Telnet& Listener(int channel) { return *listeners_[channel]; }
  Telnet& User(int channel) { return *users_[channel]; }

 private:
  static bool Valid(int channel) { return channel >= 0 && channel < kChannelCount; }

  TelnetServices services_;
  std::unique_ptr<Telnet> users_[kChannelCount];
  std::unique_ptr<Telnet> listeners_[kChannelCount];
};

}  // namespace tarnvik
