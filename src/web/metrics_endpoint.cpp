/*
 * Answers GET and HEAD on the metrics path and turns other requests away before a figure is
 * gathered. A request passes the path, the method and then the access check, and the scrape
 * callback runs just for callers that pass all three. Access refusals go through one log throttle
 * keyed by caller address, so a caller that keeps trying does not fill the log.
 */
#include "web/metrics_endpoint.h"

#include "web/metrics_access.h"

namespace tarnvik {
namespace {

constexpr qsizetype kMostRefusedKept = 1024;

}  // namespace

MetricsEndpoint::MetricsEndpoint(Scrape scrape, Log log) : scrape_(std::move(scrape)), log_(std::move(log)) {}

WebResponse MetricsEndpoint::Handle(const WebRequest& request) {
  if (request.path != kPath) return WebError(404, "no such page: the metrics are at /metrics");
  if (request.method != "GET" && request.method != "HEAD") {
    WebResponse r = WebError(405, "GET or HEAD only");
    r.headers.append({QByteArray("Allow"), QByteArray("GET, HEAD")});
    return r;
  }
  switch (CheckMetricsAccess(QHostAddress(QString::fromLatin1(request.peer)), request, token_)) {
    case MetricsAccess::kAllowed:
      break;
    case MetricsAccess::kNoTokenSet:
      NoteRefusal(request.peer, "the station has no --metrics-token-file");
      return WebError(403, "metrics are for this machine only: the station has no --metrics-token-file");
    case MetricsAccess::kTokenMissing: {
      NoteRefusal(request.peer, "no bearer token");
      WebResponse r = WebError(401, "metrics from elsewhere need the station's bearer token");
      r.headers.append({QByteArray("WWW-Authenticate"), QByteArray("Bearer realm=\"tarnvik metrics\"")});
      return r;
    }
    case MetricsAccess::kTokenWrong: {
      NoteRefusal(request.peer, "a wrong bearer token");
      WebResponse r = WebError(401, "wrong bearer token");
      r.headers.append({QByteArray("WWW-Authenticate"), QByteArray("Bearer realm=\"tarnvik metrics\", error=\"invalid_token\"")});
      return r;
    }
  }
  WebResponse r;
  r.body = scrape_ ? scrape_() : QByteArray();
  if (r.body.isEmpty()) return WebError(500, "the figures could not be gathered");
  r.contentType = kContentType;
  return r;
}

// The time kept is that of the last logged refusal, since the early return leaves it alone: a
// caller refused every minute is logged at 0, 10 and 20 minutes.
void MetricsEndpoint::NoteRefusal(const QByteArray& peer, const char* why) {
  const auto now = std::chrono::steady_clock::now();
  const auto it = refused_.constFind(peer);
  if (it != refused_.constEnd() && now - *it < kRefusalLogEvery) return;
  // Bounds the memory the addresses can take; after a clearing, a known caller may be logged again
  // early.
  if (refused_.size() >= kMostRefusedKept) refused_.clear();
  refused_.insert(peer, now);
  if (log_) log_("Metrics scrape from " + peer + " refused: " + why);
}

}  // namespace tarnvik
