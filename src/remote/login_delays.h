#pragma once

#include <QByteArray>
#include <QDateTime>
#include <cstddef>
#include <map>

namespace tarnvik {

// The machine's own addresses (127.0.0.0/8, ::1), as the log writes them: the
// operator at the station, or a tunnel ending there.
bool IsLoopbackAddress(const QByteArray& address);

// Failed codes from loopback callers, per address and across connections, so that
// hanging up starts nothing afresh. Such a caller is never banned (it may be the
// operator); instead each failed code doubles the wait before the next prompt, from a
// second up to a minute. A login forgets the address, and so does an hour without a
// failed code. Window thread.
class LoginDelays {
 public:
  static constexpr qint64 kFirstMs = 1000;
  static constexpr qint64 kLongestMs = 60000;
  static constexpr qint64 kForgetMs = 3600 * 1000;
  static constexpr std::size_t kMostAddresses = 1024;

  // A failed code from address at now: the wait it starts, in ms.
  qint64 Failed(const QByteArray& address, const QDateTime& now);
  // What is left at now of the address's wait, in ms (0: none).
  qint64 Remaining(const QByteArray& address, const QDateTime& now) const;
  void LoggedIn(const QByteArray& address) { entries_.erase(address); }

 private:
  struct Entry {
    int failures = 0;
    QDateTime last;   // the latest failed code
    QDateTime until;  // the end of its wait
  };
  std::map<QByteArray, Entry> entries_;
};

}  // namespace tarnvik
