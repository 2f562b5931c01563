#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>

#include "remote/remote_text.h"

namespace tarnvik {

// A signed-in browser: its cookie's token and the CSRF token its page sends back.
struct WebSession {
  QByteArray token;  // 256 random bits, hex
  QByteArray csrf;   // likewise
  QByteArray user;
  QDateTime lastUse;
  // The session as a writer on each channel: its first typing there is yet to come.
  RemoteWriter writers[16];
};

// The sessions of the web console and the lockout of callers who guess. Window thread;
// the times come from the station clock.
class WebSessions {
 public:
  static constexpr qint64 kIdleSeconds = 12 * 3600;
  static constexpr int kMaxSessions = 256;  // the oldest goes first
  static constexpr int kMaxFailures = 5;
  static constexpr qint64 kFailureWindowSeconds = 600;
  static constexpr qint64 kLockSeconds = 600;

  // 32 bytes from libsodium's generator, as 64 hex digits.
  static QByteArray NewToken();
  // Compares in time that does not depend on where they differ.
  static bool SameToken(const QByteArray& a, const QByteArray& b);

  const WebSession& Create(const QByteArray& user, const QDateTime& now);
  // The session of the token, its idle time reset; null when none or expired.
  WebSession* Find(const QByteArray& token, const QDateTime& now);
  void End(const QByteArray& token);
  // Every session of a user (its line was replaced or removed).
  void EndUser(const QByteArray& user);
  int Count() const { return static_cast<int>(sessions_.size()); }

  // Locked: the address failed kMaxFailures times within the window, and the lock
  // has not run out.
  bool Locked(const QByteArray& address, const QDateTime& now);
  // True when this failure locks the address.
  bool Failed(const QByteArray& address, const QDateTime& now);
  void Succeeded(const QByteArray& address) { failures_.remove(address); }

 private:
  void Expire(const QDateTime& now);

  QList<WebSession> sessions_;
  struct Failures {
    QList<QDateTime> times;
    QDateTime lockedUntil;
  };
  QHash<QByteArray, Failures> failures_;
};

}  // namespace tarnvik
