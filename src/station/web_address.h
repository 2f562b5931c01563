#pragma once

#include <QHostAddress>
#include <QString>

namespace tarnvik {

// Loopback addresses are the only ones plain HTTP listens on by default.
bool IsLoopbackWebAddress(const QHostAddress& address);
// "ADDRESS:PORT" ("[::1]:8080" for IPv6) of the web console; false with why.
bool ParseWebAddress(const QString& text, QHostAddress& address, quint16& port, QString& why);

}  // namespace tarnvik
