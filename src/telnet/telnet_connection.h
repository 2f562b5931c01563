#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <cstdint>

#include "remote/remote_transport.h"

class QHostAddress;
class QTcpSocket;

namespace tarnvik {

class RemoteSession;

// The user connection of one channel: the socket of its remote user, the transport of
// the channel's session, reused for every caller. Window thread.
class TelnetConnection : public QObject, public RemoteTransport {
  Q_OBJECT
 public:
  static constexpr int kMaxBlock = 2046;           // bytes handed on per read
  static constexpr qint64 kMaxUnsent = 64 * 1024;  // output waiting for a slow client
  static constexpr qint64 kReadBuffer = 16 * 1024; // what Qt may hold for us unread
  static constexpr int kDrainMs = 5000;            // a closed socket may flush this long

  explicit TelnetConnection(RemoteSession& session, QObject* parent = nullptr);
  ~TelnetConnection() override;

  // A new caller's socket. One still held (a failed user's) goes without a word.
  void Take(QTcpSocket* socket);
  qint64 BytesToWrite() const;

  qint64 Write(const char* bytes, qsizetype length, int& error) override;
  bool OverBound(qsizetype more) const override;
  QByteArray PeerAddress() const override;
  void Close(bool graceful) override;

  // The socket goes on its own: it flushes what waits, then deletes itself, or is cut
  // off when the caller does not take the data in time.
  static void CloseGracefully(QTcpSocket* socket);
  // IPv4 callers reaching an IPv6 listener keep their dotted decimal address.
  static QByteArray AddressText(const QHostAddress& address);

 private:
  // Telnet option negotiation of a caller who has not logged in yet.
  enum class Iac : std::uint8_t { kData, kCommand, kOption, kSub, kSubCommand };

  void OnReadyRead();
  // Removes negotiation from a block; offsets[i] is where byte i stood in it.
  QByteArray StripNegotiation(const QByteArray& block, QList<int>& offsets);

  RemoteSession& session_;
  QPointer<QTcpSocket> socket_;
  Iac iac_ = Iac::kData;
};

}  // namespace tarnvik
