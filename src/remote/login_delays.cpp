/*
 * Makes repeated failed codes from one address cost longer waits. Failed counts the failure and
 * stores when its wait ends; Remaining only reads that time. Both measure from the time passed in,
 * so callers need one clock for both.
 */
#include "remote/login_delays.h"

#include <algorithm>

namespace tarnvik {

bool IsLoopbackAddress(const QByteArray& address) {
  if (address == "::1") return true;
  const QList<QByteArray> parts = address.split('.');
  if (parts.size() != 4 || parts[0] != "127") return false;
  for (const QByteArray& part : parts) {
    bool ok = false;
    const int value = part.toInt(&ok);
    if (!ok || value < 0 || value > 255) return false;
  }
  return true;
}

qint64 LoginDelays::Failed(const QByteArray& address, const QDateTime& now) {
  auto it = entries_.find(address);
  if (it == entries_.end()) {
    if (entries_.size() >= kMostAddresses) {
      // A caller who cycles through the loopback range must not make this grow without end.
      entries_.erase(std::min_element(entries_.begin(), entries_.end(),
                                      [](const auto& a, const auto& b) { return a.second.last < b.second.last; }));
    }
    it = entries_.emplace(address, Entry{}).first;
  }
  Entry& entry = it->second;
  if (entry.last.isValid() && entry.last.msecsTo(now) >= kForgetMs) entry.failures = 0;
  // The cap keeps the shift below at 15 or less, so it cannot overflow. The sixth failure gives
  // 1000 << 5 = 32000 ms; the seventh would give 64000 and is cut to 60000.
  entry.failures = std::min(entry.failures + 1, 16);
  const qint64 wait = std::min(kFirstMs << (entry.failures - 1), kLongestMs);
  entry.last = now;
  entry.until = now.addMSecs(wait);
  return wait;
}

qint64 LoginDelays::Remaining(const QByteArray& address, const QDateTime& now) const {
  const auto it = entries_.find(address);
  if (it == entries_.end()) return 0;
  // Once the wait is over the difference turns negative, and that counts as no wait.
  return std::max<qint64>(0, now.msecsTo(it->second.until));
}

}  // namespace tarnvik
