/*
 * Decides whether a request for the metrics may be answered, and loads the token that decision
 * rests on. The token is the first line of a file, accepted when it is printable and long enough.
 * A direct loopback peer needs no token; others must offer the same one in a bearer authorization
 * header, and the result tells a missing token from a wrong one.
 */
#include "web/metrics_access.h"

#include <QFile>
#include <sodium.h>

namespace tarnvik {
namespace {

// A digest of fixed length, so that comparing two takes the same time whatever the
// tokens' lengths.
QByteArray Digest(const QByteArray& bytes) {
  // libsodium wants sodium_init before its other calls; the static runs it once, at the first
  // digest.
  static const bool ready = sodium_init() >= 0;
  (void)ready;
  QByteArray out(crypto_generichash_BYTES, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), static_cast<size_t>(out.size()),
                     reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long long>(bytes.size()),
                     nullptr, 0);
  return out;
}

bool SameToken(const QByteArray& a, const QByteArray& b) {
  const QByteArray da = Digest(a), db = Digest(b);
  return sodium_memcmp(da.constData(), db.constData(), static_cast<size_t>(da.size())) == 0;
}

}  // namespace

bool ParseMetricsToken(const QByteArray& bytes, QByteArray& token, QString& why) {
  const qsizetype end = bytes.indexOf('\n');
  // Trimming also removes the CR of a CR LF line end. An empty first line fails, even if a token
  // follows below.
  const QByteArray line = (end < 0 ? bytes : bytes.left(end)).trimmed();
  if (line.isEmpty()) {
    why = "holds no token on its first line";
    return false;
  }
  for (const char c : line) {
    // Where char is signed, bytes above 127 are negative and fail the first test; where it is
    // unsigned, they fail the second.
    if (c <= ' ' || c > '~') {
      why = "has a blank or a character other than printable ASCII in its token";
      return false;
    }
  }
  if (line.size() < kMinMetricsToken) {
    why = QString("holds a token of fewer than %1 characters").arg(kMinMetricsToken);
    return false;
  }
  token = line;
  return true;
}

bool ReadMetricsToken(const QString& path, QByteArray& token, QString& why) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    why = "cannot be read: " + file.errorString();
    return false;
  }
  // A token file is a line; more is not read.
  return ParseMetricsToken(file.read(4096), token, why);
}

QByteArray BearerToken(const QByteArray& authorization) {
  const QByteArray value = authorization.trimmed();
  const qsizetype space = value.indexOf(' ');
  // The scheme matches in any case: "BEARER abc" gives "abc". Another scheme, or no space at all,
  // gives an empty result, which the check reports as a missing token.
  if (space <= 0 || value.left(space).toLower() != "bearer") return {};
  return value.mid(space + 1).trimmed();
}

MetricsAccess CheckMetricsAccess(const QHostAddress& peer, const WebRequest& request, const QByteArray& token) {
  bool mapped = false;
  const quint32 v4 = peer.toIPv4Address(&mapped);
  const bool loopback = (mapped ? QHostAddress(v4) : peer).isLoopback();
  // A proxy on this machine also connects from loopback; its forwarding headers show that the
  // request came from elsewhere, and it then needs the token.
  const bool forwarded = !request.Header("forwarded").isEmpty() || !request.Header("x-forwarded-for").isEmpty();
  if (loopback && !forwarded) return MetricsAccess::kAllowed;
  // With no token set, such a caller is refused whatever it offers.
  if (token.isEmpty()) return MetricsAccess::kNoTokenSet;
  const QByteArray offered = BearerToken(request.Header("authorization"));
  if (offered.isEmpty()) return MetricsAccess::kTokenMissing;
  return SameToken(offered, token) ? MetricsAccess::kAllowed : MetricsAccess::kTokenWrong;
}

}  // namespace tarnvik
