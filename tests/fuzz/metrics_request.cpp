// Anything a caller could send the metrics listener, from one of a few addresses, to a
// station with or without a bearer token: the token file's line, then the request as it
// arrives. In memory, no socket. Whatever the bytes, a caller from elsewhere is served
// only with the station's token, and nobody is served without a token when it has none.
#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "web/metrics_access.h"
#include "web/metrics_endpoint.h"
#include "web/metrics_listener.h"

namespace {

using namespace tarnvik;

const char* const kPeers[] = {"127.0.0.1", "::1", "127.0.0.9", "192.0.2.7", "2001:db8::7", "10.0.0.1", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const QByteArray peer = kPeers[data[0] % (sizeof kPeers / sizeof kPeers[0])];
  const QByteArray input(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  const qsizetype line = input.indexOf('\n');
  const QByteArray tokenFile = line < 0 ? input : input.left(line + 1);
  const QByteArray seen = line < 0 ? QByteArray() : input.mid(line + 1);

  QByteArray token;
  QString why;
  if (ParseMetricsToken(tokenFile, token, why)) {
    if (token.size() < kMinMetricsToken || !why.isEmpty()) __builtin_trap();
  } else if (why.isEmpty() || !token.isEmpty()) {
    __builtin_trap();
  }
  int scrapes = 0;
  MetricsEndpoint endpoint([&] { return QByteArray("tarnvik_engine_running ") + QByteArray::number(++scrapes); },
                           [](const QByteArray&) {});
  endpoint.SetToken(token);
  const std::optional<QByteArray> answer = MetricsAnswer(seen, peer, endpoint);
  if (!answer) {
    if (seen.size() > MetricsListener::kMaxHead) __builtin_trap();  // a caller who never stops is answered
    return 0;
  }
  if (!answer->startsWith("HTTP/1.1 ")) __builtin_trap();
  if (!answer->startsWith("HTTP/1.1 200 ")) return 0;
  if (scrapes != 1) __builtin_trap();
  if (!QHostAddress(QString::fromLatin1(peer)).isLoopback()) {
    // Served from elsewhere: the station has a token, and the head carries it.
    if (token.isEmpty() || !seen.contains(token)) __builtin_trap();
  }
  return 0;
}
