/*
 * Puts a span of milliseconds into one or two units, coarser as it grows.
 */
#include "station/duration_text.h"

namespace tarnvik {

QString DurationText(std::int64_t ms) {
  if (ms < 0) ms = 0;
  if (ms < 1000) return QString("%1 ms").arg(ms);
  // 9949 gives "9.9 s"; 9950 would round to "10.0 s", so it goes on to whole seconds and gives "10
  // s".
  if (ms < 9950 && ms % 1000 != 0) return QString("%1 s").arg(QString::number(static_cast<double>(ms) / 1000.0, 'f', 1));
  const std::int64_t s = (ms + 500) / 1000;
  if (s < 60) return QString("%1 s").arg(s);
  if (s < 3600) return s % 60 == 0 ? QString("%1 min").arg(s / 60) : QString("%1 min %2 s").arg(s / 60).arg(s % 60);
  if (s < 86400) {
    // Left-over seconds are dropped here: 7259 s gives "2 h".
    const std::int64_t minutes = s / 60 % 60;
    return minutes == 0 ? QString("%1 h").arg(s / 3600) : QString("%1 h %2 min").arg(s / 3600).arg(minutes);
  }
  const std::int64_t hours = s / 3600 % 24;
  return hours == 0 ? QString("%1 d").arg(s / 86400) : QString("%1 d %2 h").arg(s / 86400).arg(hours);
}

}  // namespace tarnvik
