#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>

namespace tarnvik {

// A request as the API sees it, whatever carried it: names of headers in lower case.
struct WebRequest {
  QByteArray method;  // "GET", "POST", ...
  QByteArray path;    // without the query
  QByteArray query;   // after '?', undecoded
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  QByteArray peer;  // the caller's address as the log shows it
  bool tls = false;

  QByteArray Header(const QByteArray& lowerName) const {
    for (const auto& h : headers)
      if (h.first == lowerName) return h.second;
    return {};
  }
};

struct WebResponse {
  int status = 200;
  QByteArray contentType = "application/json";
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;  // besides the ones every response has
};

// The caller's address as the log shows it: an IPv4 caller of a dual-stack socket as
// IPv4.
QByteArray WebPeerText(const QHostAddress& address);

// The headers every response carries: the page runs only its own files.
QList<QPair<QByteArray, QByteArray>> CommonWebHeaders();
QByteArray WebReasonPhrase(int status);
// {"error": text} with the status.
WebResponse WebError(int status, const QString& text);
// The whole response as bytes on the wire, with Connection: close (one request per
// connection, so every request passes the listener's checks).
// headOnly: the head a HEAD request gets, its Content-Length the body's all the same.
QByteArray SerialiseWebResponse(const WebResponse& response, bool headOnly = false);

}  // namespace tarnvik
