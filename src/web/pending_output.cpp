/*
 * Sums the counts of three layers, where a layer that does not apply, such as TLS on a plain
 * socket or the kernel queue of a closed one, adds nothing.
 */
#include "web/pending_output.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <QSslSocket>
#include <QTcpSocket>

namespace tarnvik {

qint64 PendingOutput(const QTcpSocket& socket) {
  qint64 pending = socket.bytesToWrite();
  if (const auto* tls = qobject_cast<const QSslSocket*>(&socket)) pending += tls->encryptedBytesToWrite();
  const qintptr fd = socket.socketDescriptor();
  int queued = 0;
  if (fd >= 0 && ::ioctl(static_cast<int>(fd), SIOCOUTQ, &queued) == 0 && queued > 0) pending += queued;
  return pending;
}

}  // namespace tarnvik
