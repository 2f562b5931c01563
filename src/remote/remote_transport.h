#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace tarnvik {

// The connection a remote user came by, as the session sees it: a telnet socket now,
// other interfaces later. Window thread.
class RemoteTransport {
 public:
  virtual ~RemoteTransport() = default;

  // Queues bytes for the caller, whatever waits already: the count taken, or -1 with
  // the transport's error code in error.
  virtual qint64 Write(const char* bytes, qsizetype length, int& error) = 0;
  // True when `more` bytes would take what waits for the caller past the transport's
  // bound.
  virtual bool OverBound(qsizetype more) const = 0;
  // The caller's address as the log shows it.
  virtual QByteArray PeerAddress() const = 0;
  // While the caller types a code, its client should not show the typing (the session
  // echoes stars); a protocol that can say so to the client does.
  virtual void HideTyping(bool hide) = 0;
  // Lets go of the caller: graceful flushes what waits first; otherwise at once. The
  // session never uses the transport again for that caller.
  virtual void Close(bool graceful) = 0;
};

// One read of a caller's typing: the transport has left out its protocol's own bytes
// (telnet's negotiation), before and after login alike.
struct ReceivedBlock {
  QByteArray typed;
};

}  // namespace tarnvik
