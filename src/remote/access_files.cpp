#include "remote/access_files.h"

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QRegularExpression>

#include "remote/telnet_codes.h"
#include "station/file_lines.h"

namespace tarnvik {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

constexpr qsizetype kPasswordLine = kPasswordPiece;
constexpr int kBadHostPiece = 255;
constexpr qsizetype kMaxCodeLength = 255;

// Reads like fgets with a buffer of limit + 1, but keeps the real length so that a NUL
// byte in the file is data rather than the end of the line.
bool ReadPiece(std::FILE* f, int limit, QByteArray& piece) {
  piece.clear();
  while (piece.size() < limit) {
    const int ch = std::fgetc(f);
    if (ch == EOF) break;
    piece.append(static_cast<char>(ch));
    if (ch == '\n') break;
  }
  return !piece.isEmpty();
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The C locale's letters; the user's locale must not change which lines count.
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// strtol with base 0 taken modulo 2^32. strtoull keeps 32-bit values such as 4294967295
// from saturating where long is 32 bits, and negates modulo 2^64 so that -1 is all bits.
std::uint32_t ParseMask(const QByteArray& word) {
  const std::string text = word.toStdString();
  return static_cast<std::uint32_t>(std::strtoull(text.c_str(), nullptr, 0));
}

// Takes as long as the typed code whatever the candidate holds, so that timing does not
// tell a caller how much of a code is right.
bool SameCode(const QByteArray& typed, const QByteArray& candidate) {
  const qsizetype n = typed.size();
  QByteArray padded(n, '\0');
  const qsizetype copied = qMin(n, candidate.size());
  for (qsizetype i = 0; i < copied; ++i) padded[i] = candidate[i];
  std::uint64_t diff = static_cast<std::uint64_t>(n) ^ static_cast<std::uint64_t>(candidate.size());
  diff = (diff | (diff >> 32)) & 0xFFFFFFFFu;
  std::uint32_t acc = static_cast<std::uint32_t>(diff);
  const char* a = typed.constData();
  const char* b = padded.constData();
  for (qsizetype i = 0; i < n; ++i)
    acc |= static_cast<std::uint8_t>(a[i]) ^ static_cast<std::uint8_t>(b[i]);
  return acc == 0;
}

constexpr const char* kWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

bool ReadCodeLine(const QByteArray& piece, CodeLine& out) {
  QByteArray line = piece.left(kPasswordPiece);
  if (line.endsWith('\n')) line.chop(1);
  if (line.endsWith('\r')) line.chop(1);  // a file saved with CR LF line ends
  // The byte-order mark an editor may put before the first line is no part of its code.
  qsizetype i = line.startsWith(kByteOrderMark) ? qsizetype{3} : 0;
  const qsizetype n = line.size();
  auto word = [&](qsizetype& start) {
    while (i < n && IsBlank(line[i])) ++i;
    start = i;
    while (i < n && !IsBlank(line[i])) ++i;
    return i - start;
  };
  const qsizetype codeLength = word(out.codeStart);
  const qsizetype maskLength = word(out.maskStart);
  if (codeLength == 0 || maskLength == 0) return false;
  out.code = line.mid(out.codeStart, codeLength);
  out.mask = line.mid(out.maskStart, maskLength);
  return IsAsciiLetter(out.code[0]) && out.code.size() <= kMaxCodeLength;
}

bool IsPlaceholderCode(const QByteArray& code) {
  return code.size() >= kPlaceholderPrefix.size() &&
         code.left(kPlaceholderPrefix.size()).compare(kPlaceholderPrefix, Qt::CaseInsensitive) == 0;
}

QList<QByteArray> PasswordPieces(const QByteArray& text) {
  QList<QByteArray> pieces;
  for (qsizetype at = 0; at < text.size();) {
    qsizetype end = text.indexOf('\n', at);
    end = end < 0 ? text.size() : end + 1;
    pieces << text.mid(at, end - at);
    at = end;
  }
  return pieces;
}

int CheckPassword(const StationFiles& files, const QByteArray& code, int channel, bool& writePermission,
                  int* lineNumber) {
  const File file(std::fopen(QFile::encodeName(files.Path(kPasswordFile)).constData(), "r"));
  if (!file) return AUTH_NO_FILE;
  QFile device;
  if (!device.open(file.get(), QIODevice::ReadOnly)) return AUTH_NO_MATCH;
  // A line is one line however long: its head holds the code and the mask, and the rest
  // is a remark that never reads as a line of its own.
  FileLines lines(device, kPasswordLine);
  QByteArray text;
  CodeLine line;
  int number = 0;
  while (lines.Next(text)) {
    ++number;
    if (lineNumber) *lineNumber = number;
    if (!ReadCodeLine(text, line)) continue;
    // The example's placeholders are codes in form only: nothing typed matches them.
    if (IsPlaceholderCode(line.code)) continue;
    if (!SameCode(code, line.code)) continue;
    if (channel < 0 || channel > 15) return AUTH_BAD_CHANNEL;
    const std::uint32_t mask = ParseMask(line.mask);
    const std::uint32_t accessBit = std::uint32_t{1} << channel;
    const std::uint32_t writeBit = std::uint32_t{1} << (16 + channel);
    if ((mask & accessBit) == 0) return AUTH_NOT_ALLOWED;
    writePermission = (mask & writeBit) != 0;
    return AUTH_OK;
  }
  return AUTH_NO_MATCH;
}

QDateTime BadHostStamp(const QByteArray& piece) {
  // "Www Mmm dd hh:mm:ss yyyy UST", the day right-aligned in two.
  static const QRegularExpression stamp(
      "(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) ([ \\d]\\d) "
      "(\\d\\d):(\\d\\d):(\\d\\d) (\\d{4}) UST");
  const QRegularExpressionMatch m = stamp.match(QString::fromLatin1(piece));
  if (!m.hasMatch()) return {};
  int month = 1;
  while (m.captured(1) != QLatin1String(kMonths[month - 1])) ++month;
  const QDate date(m.captured(6).toInt(), month, m.captured(2).trimmed().toInt());
  const QTime time(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt());
  if (!date.isValid() || !time.isValid()) return {};
  return QDateTime(date, time, Qt::UTC);
}

bool IsBadHost(const StationFiles& files, const QByteArray& address, const BanRule& rule,
               const std::function<void()>& afterPiece) {
  // An empty text occurs in every line; it must not ban everybody.
  if (address.isEmpty()) return false;
  const File file(std::fopen(QFile::encodeName(files.Path(kBadHostFile)).constData(), "r"));
  if (!file) return false;
  QByteArray line;
  while (ReadPiece(file.get(), kBadHostPiece, line)) {
    if (line.contains(address)) {
      const QDateTime stamp = rule.hours > 0 && rule.now.isValid() ? BadHostStamp(line) : QDateTime();
      if (!stamp.isValid() || stamp.secsTo(rule.now) < static_cast<qint64>(rule.hours) * 3600) return true;
    }
    if (afterPiece) afterPiece();
  }
  return false;
}

QByteArray BadHostLine(const QByteArray& address, const QDateTime& utc) {
  // An invalid time would index past the name tables; the moment of writing is the
  // nearest truth.
  const QDateTime t = (utc.isValid() ? utc : QDateTime::currentDateTimeUtc()).toUTC();
  const QDate d = t.date();
  const QTime tm = t.time();
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%s %s%3d %02d:%02d:%02d %d", kWeekdays[d.dayOfWeek() - 1],
                kMonths[d.month() - 1], d.day(), tm.hour(), tm.minute(), tm.second(), d.year());
  return address + "   " + stamp + " UST\n";
}

bool AddBadHost(const StationFiles& files, const QByteArray& address, const QDateTime& now) {
  std::FILE* f = std::fopen(QFile::encodeName(files.Path(kBadHostFile)).constData(), "a");
  if (!f) return false;
  const QByteArray line = BadHostLine(address, now);
  const bool written = std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), f) ==
                       static_cast<size_t>(line.size());
  // The data may only reach the disk at the close; a failure there is a failed write too.
  const bool closed = std::fclose(f) == 0;
  return written && closed;
}

}  // namespace tarnvik
