// Timetable.lst on the driven clock: lines read, moments met across midnight and DST
// changes, commands run as if at the top of the master list.
#include "station/timetable.h"

#include <gtest/gtest.h>

#include "programming/master_commands.h"
#include "programming/text_macros.h"
#include "programming/transmit_file.h"
#include "programming_fixture.h"

namespace tarnvik {
namespace {

using testkit::ScopedTimeZone;

constexpr const char* kCet = "CET-1CEST,M3.5.0,M10.5.0/3";

// The controller with its clock timer on the driven clock, as the station arms it.
struct TimetableRig : testkit::ProgrammingRig {
  explicit TimetableRig(const QDateTime& start = QDateTime(QDate(2026, 12, 18), QTime(14, 5, 9)))
      : ProgrammingRig(start), macros(clock), transmit(context, macros, master), schedules(context, transmit),
        master(context, schedules) {
    model.SetMasterEnabled(true);
    model.Master().SetRunning(true);
    // Channels with a schedule stay on when started.
    for (int n = 1; n <= 3; ++n) WriteFile(QString("Channel-%1/schedule.lst").arg(n), "");
    QObject::connect(&clock, &StationClock::timeout, [this](int id) {
      if (id == MasterCommands::kClockTimer) master.ClockTick();
    });
    clock.SetTimer(MasterCommands::kClockTimer, 1000);
  }
  // The timetable lines that ran, as "hh:mm:ss N" (time, line number).
  QStringList Ran() const {
    QStringList ran;
    for (const QString& line : log.Recent()) {
      const auto at = line.indexOf(" > Timetable line ");
      if (at < 0 || !line.contains("$") || line.contains(" UTC ") || line.contains(" local ")) continue;
      ran << line.left(8) + " " + line.mid(at + 18).section(':', 0, 0);
    }
    return ran;
  }
  void Load(const QByteArray& timetable) {
    WriteFile(MasterCommands::kTimetableFile, timetable);
    master.RunEntryCommand("$Reload");
  }

  TextMacros macros;
  TransmitFile transmit;
  ChannelSchedules schedules;
  MasterCommands master;
};

TEST(TimetableRead, LinesGiveTimeZoneDaysAndCommand) {
  const TimetableRead read = ReadTimetable(
      "// the evening bulletin\n"
      "19:00 $Start=1\n"
      "19:00:30 UTC daily $Start=2 // news\n"
      "\t07:05 local Mon,Wed,Fri $Cwid=3\r\n"
      "# a comment\n"
      "23:59:59 LOCAL sat-mon $Wrap=4\n"
      "12:00 2026-12-24 $Stop=1\n"
      "6:30 Tuesday $Time=12/18/2026,10:00:00\n");
  ASSERT_TRUE(read.complaints.empty()) << read.complaints.front().constData();
  QStringList described;
  for (const TimetableLine& line : read.lines) described << QString::fromLatin1(line.Describe());
  EXPECT_EQ(described, (QStringList{"19:00:00 UTC daily $Start=1", "19:00:30 UTC daily $Start=2 // news",
                                    "07:05:00 local Mon,Wed,Fri $Cwid=3", "23:59:59 local Mon,Sat,Sun $Wrap=4",
                                    "12:00:00 UTC 2026-12-24 $Stop=1",
                                    "06:30:00 UTC Tue $Time=12/18/2026,10:00:00"}));
  std::vector<int> numbers;
  for (const TimetableLine& line : read.lines) numbers.push_back(line.lineNumber);
  EXPECT_EQ(numbers, (std::vector<int>{2, 3, 4, 6, 7, 8}));
}

// An editor's byte-order mark is no part of the first line, which runs as written.
TEST(TimetableRead, AByteOrderMarkIsNoPartOfTheFirstLine) {
  const TimetableRead read = ReadTimetable("\xEF\xBB\xBF" "19:00 UTC daily $Start=1\n19:30 $Wrap=1\n");
  ASSERT_TRUE(read.complaints.empty()) << read.complaints.front().constData();
  ASSERT_EQ(read.lines.size(), 2u);
  EXPECT_EQ(read.lines[0].Describe(), "19:00:00 UTC daily $Start=1");
  EXPECT_EQ(read.lines[0].lineNumber, 1);
}

TEST(TimetableRead, ALineThatCannotBeReadIsNamedByItsNumber) {
  struct Case {
    const char* line;
    const char* complaint;
  };
  const Case cases[] = {
      {"19:00", "line 2: no $ command"},
      {"$Start=1", "line 2: no time"},
      {"25:00 $Start=1", "line 2: '25:00' is no time HH:MM or HH:MM:SS"},
      {"19:60 $Start=1", "line 2: '19:60' is no time HH:MM or HH:MM:SS"},
      {"19h00 $Start=1", "line 2: '19h00' is no time HH:MM or HH:MM:SS"},
      {"19:00 Mondy $Start=1", "line 2: 'Mondy' is not daily, weekdays (Mon,Wed,Fri or Mon-Fri) or a date YYYY-MM-DD"},
      {"19:00 2026-02-30 $Start=1", "line 2: '2026-02-30' is not daily"},
      {"19:00 UTC daily now $Start=1", "line 2: 'now' before the command is no zone or days"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const TimetableRead read = ReadTimetable(QByteArray("08:00 $Cwid=1\n") + c.line + "\n09:00 $Cwid=2\n");
    ASSERT_EQ(read.complaints.size(), 1u);
    EXPECT_EQ(read.complaints[0].left(static_cast<qsizetype>(strlen(c.complaint))), c.complaint);
    EXPECT_EQ(read.lines.size(), 2u) << "the lines around it still count";
  }
}

// One day of a bulletin station and the next, second by second across both midnights.
TEST(TimetableRun, ADaysTimetableRunsAcrossMidnight) {
  const ScopedTimeZone tz("UTC0");
  TimetableRig rig;
  rig.clock.Advance(36 * 60 * 1000);  // from 14:05:09 ...
  rig.Load("23:59:58 $Start=1\n"
           "00:00 $Start=2\n"
           "00:00:00 Sat $Cwid=1\n"
           "00:00:01 Fri $Cwid=2\n"
           "00:00:02 2026-12-19 $Stop=2\n"
           "23:59:59 2026-12-18 $Cwid=3\n");
  EXPECT_TRUE(rig.LogLines().contains("Timetable.lst: 6 lines"));
  EXPECT_TRUE(rig.LogLines().contains("Timetable line 3: 00:00:00 UTC Sat $Cwid=1"));
  rig.clock.Advance((9 * 3600 + 18 * 60 + 40) * 1000LL);  // ... to 23:59:49 on Friday
  EXPECT_TRUE(rig.Ran().isEmpty());
  rig.clock.Advance(20 * 1000);
  EXPECT_EQ(rig.Ran().join(", ").toStdString(), "23:59:58 1, 23:59:59 6, 00:00:00 2, 00:00:00 3, 00:00:02 5");
  EXPECT_TRUE(rig.model.TxOn(0));
  EXPECT_FALSE(rig.model.TxOn(1));  // started at midnight, stopped two seconds later
  EXPECT_TRUE(rig.model.Master().View().isEmpty()) << "each command is consumed as the list consumes it";

  rig.clock.Advance(24 * 3600 * 1000LL);  // to Sunday: the daily lines again, once each
  EXPECT_EQ(rig.Ran().mid(5).join(", ").toStdString(), "23:59:58 1, 00:00:00 2");
}

// A line in UTC keeps its moment in UTC through a DST change, one in local time keeps
// the wall clock's; a local time the change skips runs when the clock has jumped, one it
// repeats runs once.
TEST(TimetableRun, UtcAndLocalLinesAcrossADstChange) {
  struct Case {
    const char* what;
    QDate start;
    QStringList ran;
  };
  const Case cases[] = {
      {"spring forward",
       QDate(2026, 3, 28),
       {"19:00:00 2", "20:00:00 1", "03:00:00 3", "19:00:00 2", "21:00:00 1", "02:30:00 3"}},
      {"fall back",
       QDate(2026, 10, 24),
       {"19:00:00 2", "21:00:00 1", "02:30:00 3", "19:00:00 2", "20:00:00 1", "02:30:00 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScopedTimeZone tz(kCet);
    TimetableRig rig(QDateTime(c.start, QTime(18, 0), Qt::LocalTime));
    rig.Load("19:00 UTC $Cwid=1\n19:00 local $Cwid=2\n02:30 local $Cwid=3\n");
    rig.clock.Advance(rig.clock.Now().msecsTo(QDateTime(c.start.addDays(2), QTime(3, 0), Qt::LocalTime)));
    EXPECT_EQ(rig.Ran().join(", ").toStdString(), c.ran.join(", ").toStdString());
  }
}

// Only a running station with Enable checked runs its timetable, and a moment missed
// is not made up; $Reload reads the file afresh.
TEST(TimetableRun, OnlyWhileRunningAndEnabledAndReloadedByReload) {
  const ScopedTimeZone tz("UTC0");
  TimetableRig rig;
  rig.Load("14:05:12 $Cwid=1\n14:05:14 $Cwid=2\n14:05:16 $Cwid=3\nbad line\n");
  EXPECT_TRUE(rig.LogLines().contains("*Err Timetable.lst line 4: no $ command - the line is left out"));
  rig.model.SetMasterEnabled(false);
  rig.clock.Advance(3000);  // 14:05:12
  rig.model.SetMasterEnabled(true);
  rig.SetRunning(false);
  rig.clock.Advance(2000);  // 14:05:14
  rig.SetRunning(true);
  rig.clock.Advance(2000);
  EXPECT_EQ(rig.Ran(), QStringList{"14:05:16 3"});

  rig.Load("14:05:18 $Cwid=4 // afresh\n");
  const int errors = rig.LogLines().filter("line 4: no $ command").size();
  EXPECT_EQ(errors, 1) << "logged once, when it was read";
  rig.clock.Advance(3000);
  EXPECT_EQ(rig.Ran(), (QStringList{"14:05:16 3", "14:05:18 1"}));
  EXPECT_EQ(rig.master.Timetable().size(), 1u);
}

// A command runs as if it stood at the top of the master list: past a $Time that holds
// the list, and a $Wait from the timetable holds the list in turn.
TEST(TimetableRun, CommandsRunAsIfAtTheTopOfTheMasterList) {
  const ScopedTimeZone tz("UTC0");
  TimetableRig rig;
  rig.Load("14:05:11 $Start=1\n14:05:13 $Wait=30\n");
  rig.model.Master().Insert(-1, "$Time=12/18/2026,15:00:00");
  rig.model.Master().Insert(-1, "$Start=3");
  rig.clock.Advance(2000);  // 14:05:11
  EXPECT_TRUE(rig.model.TxOn(0));
  EXPECT_EQ(rig.model.Master().View(), (QStringList{"$Time=12/18/2026,15:00:00", "$Start=3"}));
  rig.model.Master().Clear();
  rig.clock.Advance(1000);
  rig.model.Master().Insert(-1, "$Start=3");
  rig.clock.Advance(1000);  // 14:05:13
  ASSERT_EQ(rig.model.Master().View().size(), 2);
  EXPECT_TRUE(rig.model.Master().View()[0].startsWith("$Time=12/18/2026,14:05:43")) << rig.model.Master().View()[0].toStdString();
  rig.clock.Advance(29000);
  EXPECT_FALSE(rig.model.TxOn(2));
  rig.clock.Advance(3000);
  EXPECT_TRUE(rig.model.TxOn(2));
}

}  // namespace
}  // namespace tarnvik
