/*
 * Holds the signed-in sessions and the failed sign-ins of each address, in memory only. Create and
 * Find drop idle sessions before they do anything else, so no timer is needed. Failed collects
 * failure times until it sets a lock, which Locked reads and, once it has run out, clears.
 */
#include "web/web_sessions.h"

#include <sodium.h>

namespace tarnvik {

QByteArray WebSessions::NewToken() {
  static const bool ready = sodium_init() >= 0;
  (void)ready;
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  const QByteArray hex = QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex();
  sodium_memzero(bytes, sizeof bytes);
  return hex;
}

bool WebSessions::SameToken(const QByteArray& a, const QByteArray& b) {
  // sodium_memcmp reads the same count from both, so the sizes must agree; two empty tokens do not
  // match.
  if (a.size() != b.size() || a.isEmpty()) return false;
  return sodium_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

// The reference points into sessions_: use it before the next call that adds or removes a session.
const WebSession& WebSessions::Create(const QByteArray& user, const QDateTime& now) {
  Expire(now);
  while (sessions_.size() >= kMaxSessions) sessions_.removeFirst();
  sessions_.append(WebSession{NewToken(), NewToken(), user, now, {}});
  return sessions_.back();
}

WebSession* WebSessions::Find(const QByteArray& token, const QDateTime& now) {
  Expire(now);
  WebSession* found = nullptr;
  // Every session is compared, so the time taken says nothing about which matched.
  for (WebSession& s : sessions_)
    if (SameToken(s.token, token)) found = &s;
  if (found) found->lastUse = now;
  return found;
}

void WebSessions::End(const QByteArray& token) {
  sessions_.removeIf([&](const WebSession& s) { return SameToken(s.token, token); });
}

void WebSessions::EndUser(const QByteArray& user) {
  sessions_.removeIf([&](const WebSession& s) { return s.user == user; });
}

void WebSessions::Expire(const QDateTime& now) {
  sessions_.removeIf([&](const WebSession& s) { return s.lastUse.secsTo(now) >= kIdleSeconds; });
}

bool WebSessions::Locked(const QByteArray& address, const QDateTime& now) {
  auto it = failures_.find(address);
  if (it == failures_.end()) return false;
  if (it->lockedUntil.isValid()) {
    if (now < it->lockedUntil) return true;
    // The whole entry goes, so the address starts again with no failures.
    failures_.erase(it);
  }
  return false;
}

bool WebSessions::Failed(const QByteArray& address, const QDateTime& now) {
  // A flood of addresses must not grow the table without end.
  if (failures_.size() > 4096) {
    for (auto it = failures_.begin(); it != failures_.end();) {
      // Stale means the newest failure has left the window; an entry with a lock set is kept.
      const bool stale = !it->lockedUntil.isValid() && !it->times.isEmpty() &&
                         it->times.back().secsTo(now) >= kFailureWindowSeconds;
      it = stale ? failures_.erase(it) : std::next(it);
    }
  }
  Failures& f = failures_[address];
  f.times.removeIf([&](const QDateTime& t) { return t.secsTo(now) >= kFailureWindowSeconds; });
  f.times.append(now);
  // Failures at 0, 100, 200 and 300 seconds return false; a fifth at 400 locks until 1000.
  if (f.times.size() < kMaxFailures) return false;
  f.times.clear();
  f.lockedUntil = now.addSecs(kLockSeconds);
  return true;
}

}  // namespace tarnvik
