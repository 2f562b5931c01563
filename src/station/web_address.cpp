/*
 * Splits ADDRESS:PORT text into a host address and a port, giving a reason when it cannot.
 */
#include "station/web_address.h"

namespace tarnvik {

bool IsLoopbackWebAddress(const QHostAddress& address) { return address.isLoopback(); }

bool ParseWebAddress(const QString& text, QHostAddress& address, quint16& port, QString& why) {
  // The last colon, as IPv6 has its own: "[::1]:8080" gives "::1" and 8080.
  const qsizetype colon = text.lastIndexOf(':');
  if (colon <= 0) {
    why = "'" + text + "' is not ADDRESS:PORT";
    return false;
  }
  QString host = text.left(colon);
  if (host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
  bool ok = false;
  const int p = text.mid(colon + 1).toInt(&ok);
  if (!ok || p < 0 || p > 65535) {
    why = "'" + text + "' has no port from 1 to 65535 (0: any free one)";
    return false;
  }
  // QHostAddress reads numeric addresses and looks up no names.
  if (host == "localhost") host = "127.0.0.1";
  const QHostAddress a(host);
  if (a.isNull()) {
    why = "'" + host + "' is not an IPv4 or IPv6 address";
    return false;
  }
  // Set only after every check, so a failure leaves the caller's values alone.
  address = a;
  port = static_cast<quint16>(p);
  return true;
}

}  // namespace tarnvik
