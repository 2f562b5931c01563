#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace tarnvik {

// The UTF-8 byte-order mark an editor may put at the start of a file: no part of its
// first line.
inline constexpr const char kByteOrderMark[] = "\xEF\xBB\xBF";
// The text without a byte-order mark at its start.
QByteArray WithoutByteOrderMark(const QByteArray& text);

// The lines of a station's text file, one at a time, as the station reads them: the
// byte-order mark at the start left out, each line without its line end (LF or CR LF).
// A line longer than the limit is still one line: its head comes back marked too long
// and the rest is read past in pieces, so neither does its tail read as a line of its
// own nor does a line of megabytes stay in memory.
class FileLines {
 public:
  FileLines(QIODevice& device, qsizetype limit) : device_(device), limit_(limit) {}

  // False at the end of the file (or when it cannot be read further).
  bool Next(QByteArray& line);
  // The line Next gave last was longer than the limit: `line` holds its first limit bytes.
  bool TooLong() const { return tooLong_; }
  // The number of the line Next gave last, from 1.
  int Number() const { return number_; }

 private:
  QIODevice& device_;
  const qsizetype limit_;
  bool started_ = false;
  bool tooLong_ = false;
  int number_ = 0;
};

// The log line for a line left out for its length: "*Err Master.lst line 3: longer
// than 255 bytes - skipped".
QByteArray TooLongLineText(const QString& file, int number, qsizetype limit);

}  // namespace tarnvik
