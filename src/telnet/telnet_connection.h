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
// the channel's session, reused for every caller. It speaks enough telnet (RFC 854,
// 857 echo, 858 suppress-go-ahead) for a standard client to hide a typed code and to
// send each character as it is typed; a raw client that ignores all that still works.
// Window thread.
class TelnetConnection : public QObject, public RemoteTransport {
  Q_OBJECT
 public:
  static constexpr int kMaxBlock = 2046;           // bytes handed on per read
  static constexpr qint64 kMaxUnsent = 64 * 1024;  // output waiting for a slow client
  static constexpr qint64 kReadBuffer = 16 * 1024; // what Qt may hold for us unread
  static constexpr int kDrainMs = 5000;            // a closed socket may flush this long

  // Telnet's bytes (RFC 854) and the options offered here.
  static constexpr std::uint8_t kIac = 255;
  static constexpr std::uint8_t kDont = 254;
  static constexpr std::uint8_t kDo = 253;
  static constexpr std::uint8_t kWont = 252;
  static constexpr std::uint8_t kWill = 251;
  static constexpr std::uint8_t kSubBegin = 250;
  static constexpr std::uint8_t kSubEnd = 240;
  static constexpr std::uint8_t kEcho = 1;
  static constexpr std::uint8_t kSuppressGoAhead = 3;

  explicit TelnetConnection(RemoteSession& session, QObject* parent = nullptr);
  ~TelnetConnection() override;

  // A new caller's socket. One still held (a failed user's) goes without a word.
  void Take(QTcpSocket* socket);
  qint64 BytesToWrite() const;
  // Bytes read from the present caller so far.
  qint64 BytesRead() const { return bytesRead_; }

  qint64 Write(const char* bytes, qsizetype length, int& error) override;
  bool OverBound(qsizetype more) const override;
  QByteArray PeerAddress() const override;
  // Offers to echo (the client then shows only the stars) and to suppress go-ahead (it
  // then sends each character as typed); withdraws the echo when the code is done.
  void HideTyping(bool hide) override;
  void Close(bool graceful) override;

  // The socket goes on its own: it flushes what waits, then deletes itself, or is cut
  // off when the caller does not take the data in time.
  static void CloseGracefully(QTcpSocket* socket);
  // IPv4 callers reaching an IPv6 listener keep their dotted decimal address.
  static QByteArray AddressText(const QHostAddress& address);

 private:
  enum class Iac : std::uint8_t { kData, kCommand, kOption, kSub, kSubCommand };
  // One side of one option, after RFC 1143 without its queue: a change asked for while
  // one is under way simply asks again.
  enum class Side : std::uint8_t { kNo, kYes, kWantNo, kWantYes };

  void OnReadyRead();
  // The caller's typing without telnet's own bytes; negotiation is answered on the way.
  // CR NUL, the Return key of a client in character mode, comes out as CR LF.
  QByteArray Decode(const QByteArray& block);
  void Negotiate(std::uint8_t verb, std::uint8_t option);
  // Our side of an option: we ask for it, or the client does.
  void Want(Side& side, bool yes, std::uint8_t option);
  void Asked(Side& side, bool yes, bool wanted, std::uint8_t option, bool ours);
  void SendCommand(std::uint8_t verb, std::uint8_t option);

  RemoteSession& session_;
  QPointer<QTcpSocket> socket_;
  qint64 bytesRead_ = 0;
  Iac iac_ = Iac::kData;
  std::uint8_t verb_ = 0;
  bool afterCr_ = false;  // the NUL of a CR NUL is still to come
  bool hideTyping_ = false;
  Side echo_ = Side::kNo;            // we echo the caller's typing
  Side suppressGoAhead_ = Side::kNo; // we send no go-ahead
  Side theirGoAhead_ = Side::kNo;    // the client sends none
};

}  // namespace tarnvik
