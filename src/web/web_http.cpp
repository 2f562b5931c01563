/*
 * Turns a response into the bytes sent to the caller and supplies the parts: reason phrases,
 * common headers, error bodies and the caller's address as text. SerialiseWebResponse draws on the
 * phrase and header helpers, and WebError makes a response ready to pass to it. Nothing is kept
 * between calls.
 */
#include "web/web_http.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tarnvik {

QByteArray WebPeerText(const QHostAddress& address) {
  bool ok = false;
  // Succeeds for plain IPv4 and for IPv4 mapped into IPv6; other addresses keep their own text.
  const quint32 v4 = address.toIPv4Address(&ok);
  return (ok ? QHostAddress(v4) : address).toString().toLatin1();
}

QList<QPair<QByteArray, QByteArray>> CommonWebHeaders() {
  return {{"Content-Security-Policy", "default-src 'self'"},
          {"X-Content-Type-Options", "nosniff"},
          {"Referrer-Policy", "no-referrer"},
          {"Cache-Control", "no-store"}};
}

QByteArray WebReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    // Keeps the status line complete for a code not listed: 418 gives "HTTP/1.1 418 Status".
    default: return "Status";
  }
}

WebResponse WebError(int status, const QString& text) {
  WebResponse r;
  r.status = status;
  // The JSON writer escapes quotes and line breaks in the text; the content type stays the
  // default.
  r.body = QJsonDocument(QJsonObject{{"error", text}}).toJson(QJsonDocument::Compact);
  return r;
}

QByteArray SerialiseWebResponse(const WebResponse& response, bool headOnly) {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + WebReasonPhrase(response.status) + "\r\n";
  auto header = [&](const QByteArray& name, const QByteArray& value) { out += name + ": " + value + "\r\n"; };
  for (const auto& h : CommonWebHeaders()) header(h.first, h.second);
  for (const auto& h : response.headers) header(h.first, h.second);
  // An empty content type leaves the header out.
  if (!response.contentType.isEmpty()) header("Content-Type", response.contentType);
  header("Content-Length", QByteArray::number(response.body.size()));
  header("Connection", "close");
  out += "\r\n";
  if (!headOnly) out += response.body;
  return out;
}

}  // namespace tarnvik
