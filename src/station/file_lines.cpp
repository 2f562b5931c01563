#include "station/file_lines.h"

namespace tarnvik {
namespace {

// What one read takes of the rest of a line over the limit.
constexpr qint64 kPiece = 16 * 1024;

}  // namespace

QByteArray WithoutByteOrderMark(const QByteArray& text) {
  return text.startsWith(kByteOrderMark) ? text.mid(3) : text;
}

QByteArray TooLongLineText(const QString& file, int number, qsizetype limit) {
  return "*Err " + file.toLatin1() + " line " + QByteArray::number(number) + ": longer than " +
         QByteArray::number(limit) + " bytes - skipped";
}

bool FileLines::Next(QByteArray& line) {
  tooLong_ = false;
  if (!started_) {
    started_ = true;
    if (device_.peek(3) == kByteOrderMark) device_.skip(3);
  }
  // Room for the limit, a CR and the LF (and the terminator readLine counts): a line
  // that fits comes whole in one read.
  line = device_.readLine(limit_ + 3);
  if (line.isEmpty()) return false;
  ++number_;
  if (line.endsWith('\n')) {
    line.chop(1);
  } else if (line.size() >= limit_ + 2) {
    // Longer than the limit whatever follows: the rest of it goes unread into memory.
    tooLong_ = true;
    for (QByteArray rest = device_.readLine(kPiece); !rest.isEmpty() && !rest.endsWith('\n');
         rest = device_.readLine(kPiece)) {
    }
  }
  while (line.endsWith('\r')) line.chop(1);
  if (line.size() > limit_) {
    tooLong_ = true;
    line.truncate(limit_);
  }
  return true;
}

}  // namespace tarnvik
