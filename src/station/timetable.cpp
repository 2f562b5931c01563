/*
 * Turns timetable text into lines and finds which of them fall due in a span of time.
 * ReadTimetable splits each line at its first $, reads time, zone and days from the words before
 * it, and keeps either the line or one complaint. DueLines then asks MomentOn for each line's
 * moment on each calendar day around the span and sorts what lies inside. Nothing is remembered
 * between calls, so the caller carries the end of one span into the next.
 */
#include "station/timetable.h"

#include "station/file_lines.h"

#include <QList>
#include <algorithm>

namespace tarnvik {
namespace {

constexpr const char* kDayNames[7] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};

// "Mon", "monday", "TUE"...: Qt's day number, 0 for none.
int DayNumber(const QByteArray& word) {
  const QByteArray w = word.toUpper();
  static constexpr const char* kFull[7] = {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY"};
  for (int d = 0; d < 7; ++d)
    if (w == kDayNames[d] || w == kFull[d]) return d + 1;
  return 0;
}

// Tries "daily", then a date, then weekdays, and changes the line only on success. A bad date such
// as "2026-13-01" ends up in the weekday reading, where its three parts between hyphens are
// refused.
bool ReadDays(const QByteArray& word, TimetableLine& line) {
  if (word.toUpper() == "DAILY") {
    line.days = TimetableLine::Days::kDaily;
    return true;
  }
  const QDate date = QDate::fromString(QString::fromLatin1(word), Qt::ISODate);
  // Just YYYY-MM-DD: the length keeps out a date with more text after it.
  if (date.isValid() && word.size() == 10) {
    line.days = TimetableLine::Days::kDate;
    line.date = date;
    return true;
  }
  std::uint8_t days = 0;
  for (const QByteArray& part : word.split(',')) {
    const QList<QByteArray> range = part.split('-');
    if (range.size() > 2) return false;
    const int first = DayNumber(range.front()), last = DayNumber(range.back());
    // An empty part, as in "Mon,,Tue", has day number 0 and so fails the whole word. A single day
    // is its own first and last.
    if (first == 0 || last == 0) return false;
    // Ranges may wrap over the week's end: "Sat-Mon".
    for (int d = first;; d = d % 7 + 1) {
      // "Sat-Mon" takes d through 6, 7, 1 and sets bits 5, 6 and 0, which is 0x61.
      days |= static_cast<std::uint8_t>(1u << (d - 1));
      if (d == last) break;
    }
  }
  line.days = TimetableLine::Days::kWeekdays;
  line.weekdays = days;
  return true;
}

bool IsComment(const QByteArray& line) {
  return line.isEmpty() || line.startsWith("//") || line.startsWith('#') || line.startsWith(';');
}

}  // namespace

QByteArray TimetableLine::Describe() const {
  QByteArray days;
  switch (this->days) {
    case Days::kDaily: days = "daily"; break;
    case Days::kDate: days = date.toString(Qt::ISODate).toLatin1(); break;
    case Days::kWeekdays:
      // Ranges come out as single days from Monday on: "Sat-Mon" reads "Mon,Sat,Sun".
      for (int d = 0; d < 7; ++d) {
        if (!(weekdays & (1u << d))) continue;
        if (!days.isEmpty()) days += ',';
        days += QByteArray(kDayNames[d]).left(1) + QByteArray(kDayNames[d]).mid(1).toLower();
      }
      break;
  }
  return time.toString("HH:mm:ss").toLatin1() + (utc ? " UTC " : " local ") + days + ' ' + command;
}

QDateTime TimetableLine::MomentOn(const QDate& day) const {
  if (days == Days::kDate && day != date) return {};
  if (days == Days::kWeekdays && !(weekdays & (1u << (day.dayOfWeek() - 1)))) return {};
  if (utc) return QDateTime(day, time, Qt::UTC);
  // Where Qt finds 02:30:15 invalid because the clock jumps from 02:00 to 03:00, the loop below
  // tries whole minutes: 30 minutes on, less the 15 seconds, gives 03:00:00.
  QDateTime moment(day, time, Qt::LocalTime);
  // In the hour a DST change skips, no local time is valid: the first one after it is
  // where the clock lands.
  for (int minutes = 1; !moment.isValid() && minutes <= 180; ++minutes)
    moment = QDateTime(day, time.addSecs(60 * minutes - time.second()), Qt::LocalTime);
  return moment;
}

TimetableRead ReadTimetable(const QByteArray& text) {
  TimetableRead read;
  const QList<QByteArray> lines = WithoutByteOrderMark(text).split('\n');
  for (int n = 0; n < lines.size(); ++n) {
    const QByteArray raw = lines[n].trimmed();
    if (IsComment(raw)) continue;
    const QByteArray lineText = raw.simplified();
    const QByteArray number = "line " + QByteArray::number(n + 1);
    auto complain = [&](const QByteArray& why) { read.complaints.push_back(number + ": " + why); };
    const qsizetype dollar = lineText.indexOf('$');
    if (dollar < 0) {
      complain("no $ command");
      continue;
    }
    TimetableLine line;
    line.lineNumber = n + 1;
    line.command = lineText.mid(dollar);
    QList<QByteArray> words = lineText.left(dollar).split(' ');
    // The space before the $ leaves an empty last word, which would otherwise be read as the days.
    words.removeAll(QByteArray());
    if (words.isEmpty()) {
      complain("no time");
      continue;
    }
    const QByteArray time = words.takeFirst();
    line.time = QTime::fromString(QString::fromLatin1(time), time.count(':') == 2 ? "H:mm:ss" : "H:mm");
    if (!line.time.isValid() || time.size() > 8) {
      complain("'" + time + "' is no time HH:MM or HH:MM:SS");
      continue;
    }
    // The zone has to come before the days: in "19:00 Mon UTC" the "UTC" is left over and the line
    // is refused below.
    if (!words.isEmpty() && (words.front().toUpper() == "UTC" || words.front().toUpper() == "LOCAL"))
      line.utc = words.takeFirst().toUpper() == "UTC";
    if (!words.isEmpty()) {
      const QByteArray days = words.takeFirst();
      if (!ReadDays(days, line)) {
        complain("'" + days + "' is not daily, weekdays (Mon,Wed,Fri or Mon-Fri) or a date YYYY-MM-DD");
        continue;
      }
    }
    if (!words.isEmpty()) {
      complain("'" + words.join(' ') + "' before the command is no zone or days");
      continue;
    }
    read.lines.push_back(line);
  }
  return read;
}

std::vector<TimetableLine> DueLines(const std::vector<TimetableLine>& lines, const QDateTime& after,
                                    const QDateTime& upTo) {
  struct Due {
    QDateTime moment;
    std::size_t index;
  };
  std::vector<Due> due;
  // An empty span, or a clock set back, makes nothing due.
  if (!(after < upTo)) return {};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TimetableLine& line = lines[i];
    // The days of a line are those of its own zone, so the span's dates are taken there too.
    const QDateTime from = line.utc ? after.toUTC() : after.toLocalTime();
    const QDateTime to = line.utc ? upTo.toUTC() : upTo.toLocalTime();
    // A day either side: a moment moved out of the hour a DST change skips.
    for (QDate day = from.date().addDays(-1); day <= to.date().addDays(1); day = day.addDays(1)) {
      const QDateTime moment = line.MomentOn(day);
      // The start is left out and the end included: 19:00:00 is due in a span ending then and not
      // in the one starting then, so spans laid end to end run it once. A long span can yield the
      // same line for several days.
      if (moment.isValid() && after < moment && moment <= upTo) due.push_back({moment, i});
    }
  }
  // Entries were added in file order, and only a stable sort keeps that order among equal moments.
  std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.moment < b.moment; });
  std::vector<TimetableLine> result;
  for (const Due& d : due) result.push_back(lines[d.index]);
  return result;
}

}  // namespace tarnvik
