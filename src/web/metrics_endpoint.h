#pragma once

#include <QByteArray>
#include <QHash>
#include <chrono>
#include <functional>

#include "web/web_http.h"

namespace tarnvik {

// GET /metrics: whether the caller may read the figures, and the answer. The web
// console and the metrics listener both hand their requests to it. Window thread.
class MetricsEndpoint {
 public:
  static constexpr const char* kPath = "/metrics";
  static constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";
  // A caller refused again within this time is not logged again.
  static constexpr std::chrono::minutes kRefusalLogEvery{10};

  // The figures now, in the text format; empty when they could not be made.
  using Scrape = std::function<QByteArray()>;
  using Log = std::function<void(const QByteArray& line)>;

  MetricsEndpoint(Scrape scrape, Log log);

  // The bearer token callers from elsewhere must send; empty: none may.
  void SetToken(const QByteArray& token) { token_ = token; }
  bool HasToken() const { return !token_.isEmpty(); }

  // request.peer: the caller's address as WebPeerText gives it.
  WebResponse Handle(const WebRequest& request);

 private:
  void NoteRefusal(const QByteArray& peer, const char* why);

  Scrape scrape_;
  Log log_;
  QByteArray token_;
  QHash<QByteArray, std::chrono::steady_clock::time_point> refused_;
};

}  // namespace tarnvik
