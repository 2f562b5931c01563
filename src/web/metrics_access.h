#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include "web/web_http.h"

namespace tarnvik {

// A bearer token shorter than this is refused: it could be guessed.
inline constexpr int kMinMetricsToken = 16;

// The token of a token file's bytes: its first line without the blanks around it, of
// at least kMinMetricsToken printable characters and no blank. False with why.
bool ParseMetricsToken(const QByteArray& bytes, QByteArray& token, QString& why);
// The same from the file; why names what went wrong, never the token.
bool ReadMetricsToken(const QString& path, QByteArray& token, QString& why);

// Who may read the metrics. A caller on this machine may; a caller from elsewhere (or
// passed on by a proxy on this machine, which says so in its Forwarded or
// X-Forwarded-For header) needs the station's token in "Authorization: Bearer TOKEN".
enum class MetricsAccess {
  kAllowed,
  kNoTokenSet,    // from elsewhere, and the station has no token: 403
  kTokenMissing,  // from elsewhere without a bearer token: 401
  kTokenWrong,    // from elsewhere with another token: 401
};

// token: the station's; empty when it has none. The comparison takes the same time
// wherever the tokens differ, and whatever their lengths.
MetricsAccess CheckMetricsAccess(const QHostAddress& peer, const WebRequest& request, const QByteArray& token);
// The bearer token of an Authorization header; empty when it has none.
QByteArray BearerToken(const QByteArray& authorization);

}  // namespace tarnvik
