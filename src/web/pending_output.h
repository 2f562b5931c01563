#pragma once

#include <QtGlobal>

class QTcpSocket;

namespace tarnvik {

// What a socket has still to deliver to its peer, wherever it waits: Qt's write buffer,
// the TLS layer's encrypted bytes, and the kernel's send queue (bytes not yet
// acknowledged). A client that does not read holds all three; counting only Qt's buffer
// misses the kernel's megabytes, and under TLS nearly everything.
qint64 PendingOutput(const QTcpSocket& socket);

}  // namespace tarnvik
