/*
 * Numbers the log lines as they are added, keeps the newest in memory and hands them out by
 * number.
 */
#include "web/web_log_book.h"

namespace tarnvik {

void WebLogBook::Add(const QByteArray& logLine) {
  Line line;
  line.seq = next_++;
  const qsizetype mark = logLine.indexOf(" > ");
  // "12:34:56 > Run" has the mark at 8, so the text starts at 8 + 3 = 11; other lines are kept
  // whole, without a time.
  if (mark == 8) {
    line.time = QString::fromLatin1(logLine.left(8));
    line.text = QString::fromLatin1(logLine.mid(11));
  } else {
    line.text = QString::fromLatin1(logLine);
  }
  lines_.append(line);
  if (lines_.size() > kKept) lines_.removeFirst();
  emit added(line);
}

QList<WebLogBook::Line> WebLogBook::Since(qint64 seq) const {
  QList<Line> out;
  if (seq <= 0) return lines_.mid(qMax<qsizetype>(0, lines_.size() - kTail));
  // A page that was away long catches up in pieces of kTail.
  for (const Line& l : lines_)
    if (l.seq > seq && out.size() < kTail) out.append(l);
  return out;
}

}  // namespace tarnvik
