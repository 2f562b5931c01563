#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cstdint>
#include <vector>

namespace tarnvik {

// One line of Timetable.lst: "HH:MM[:SS] [UTC|LOCAL] [DAYS] COMMAND", DAYS being "daily"
// (the default), weekdays ("Mon,Wed,Fri", "Mon-Fri") or a date ("2026-12-24"). A line
// without a zone is in UTC, as published schedules are.
struct TimetableLine {
  int lineNumber = 0;
  QTime time;
  bool utc = true;
  enum class Days { kDaily, kWeekdays, kDate };
  Days days = Days::kDaily;
  std::uint8_t weekdays = 0;  // bit d - 1 for Qt's day d: Monday 1 .. Sunday 7
  QDate date;
  QByteArray command;  // a master command, as the master list holds it
  // The line as it was understood: "19:00:00 UTC daily $Start=1".
  QByteArray Describe() const;
  // The moment the line runs on a calendar day of its zone; none when its days leave
  // that day out. A local time the clock skips is the moment the clock jumps.
  QDateTime MomentOn(const QDate& day) const;
};

struct TimetableRead {
  std::vector<TimetableLine> lines;
  // One for each line that cannot be read, with its number.
  std::vector<QByteArray> complaints;
};

// Blank lines and lines starting with "//", "#" or ";" are comments.
TimetableRead ReadTimetable(const QByteArray& text);

// The lines whose moment lies after `after` and at or before `upTo`, in the order of
// their moments, lines of one moment in the order of the file.
std::vector<TimetableLine> DueLines(const std::vector<TimetableLine>& lines, const QDateTime& after,
                                    const QDateTime& upTo);

}  // namespace tarnvik
