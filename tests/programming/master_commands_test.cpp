#include "programming/master_commands.h"

#include <gtest/gtest.h>

#include "channel/sequences.h"
#include "programming_fixture.h"

namespace tarnvik {
namespace {

using testkit::ProgrammingRig;

// The controller with the real schedules and transmit files behind it.
struct MasterRig : ProgrammingRig {
  MasterRig() : macros(clock), transmit(context, macros, master), schedules(context, transmit), master(context, schedules) {
    model.SetMasterEnabled(true);
    // A running station's script: the view shows the holds and the lines still to run.
    model.Master().SetRunning(true);
    context.stop = [this] { ++stops; };
    // Channel 1 has a schedule, so $START=1 keeps it on.
    WriteFile("Channel-1/schedule.lst", "");
  }
  // One second of the clock timer.
  void Tick() {
    clock.Advance(1000);
    master.ClockTick();
  }
  QStringList Lines() const { return model.Master().View(); }
  void AddLine(const QString& line) { model.Master().Insert(-1, line); }

  TextMacros macros;
  TransmitFile transmit;
  ChannelSchedules schedules;
  MasterCommands master;
};

TEST(MasterLine, PreparationCutsCommentsCaseBlanksAndCommas) {
  EXPECT_EQ(PrepareLine("$Start=1   //Start  and Load Channel 1"), "$START=1");
  EXPECT_EQ(PrepareLine(" $ st art\t= 1 "), "$START=1");
  EXPECT_EQ(PrepareLine("$Time=12/18/2026,14:05:09 "), "$TIME=12/18/2026 14:05:09");
  EXPECT_EQ(PrepareLine(QByteArray(300, 'a')).size(), 254);
}

// Each line on a fresh controller: what it does to channel 12 / 8 and what it returns.
TEST(MasterLine, FormsAndTheirResults) {
  struct Case {
    const char* line;
    bool consumed;
    int channelOn;  // index whose TX ON box the line checks, -1 none
    const char* log;  // the log text it writes, "" none
  };
  const Case cases[] = {
      {"$Start=1   //Start  and Load Channel 1", true, 0, ""},
      {"$ S T A R T = 1", true, 0, ""},
      {"$START=010", true, 7, ""},  // octal
      {"$START=08", true, -1, ""},  // reads 0: nothing
      {"$START= 12", true, 11, ""},
      {"$START=0x10", true, 15, ""},
      {"$START=17", true, -1, ""},  // no such channel
      {"$START=-3", true, -1, ""},
      {"$FOO", true, -1, "*ERROR - $FOO: unknown command"},
      {"$Bogus=1", true, -1, "*ERROR - $BOGUS=1: unknown command"},
      {"$Stat=1", true, -1, "*ERROR - $STAT=1: unknown command"},
      {"$Start=one", true, -1, "*ERROR - $START=ONE: not $Start=N"},
      {"$Start", true, -1, "*ERROR - $START: not $Start=N"},
      {"$Wait=soon", true, -1, "*ERROR - $WAIT=SOON: not $Wait=S"},
      {"$Cwid", true, -1, "*ERROR - $CWID: not $Cwid=N"},
      {"$Mode", true, -1, "*ERROR - $MODE: not $Mode=N,MODE or $Mode=N,MODE,FREQ"},
      {"no dollar", true, -1, "Skipped master line: no dollar"},
      {"   // only a note", true, -1, ""},
      {"$- a note", true, -1, ""},
      {"$Time=12/18/26 14:05:09", true, -1, "*ERROR - $TIME=12/18/2614:05:09: not $Time=MM/DD/YYYY,hh:mm:ss"},
      {"$STOP=2", true, -1, "Script commanded STOP"},
      {"$CWID=3", true, -1, ""},
      {"$CWID=0", true, -1, ""},
      {"$Mode=3,BPSK63", true, -1, "Channel 3 for this run: BPSK63 at 1200 Hz"},
      {"$ mode = 3 , qpsk125 , 2800 // far above", true, -1, "Channel 3 for this run: QPSK125 at 2800 Hz"},
      {"$MODE=0x10,cw,2650.5", true, -1, "Channel 16 for this run: CW at 2650.5 Hz"},
      {"$MODE=3", true, -1, "*ERROR - $MODE=3: not $Mode=N,MODE or $Mode=N,MODE,FREQ"},
      {"$MODE=3,CW,1300,0", true, -1, "*ERROR - $MODE=3 CW 1300 0: not $Mode=N,MODE or $Mode=N,MODE,FREQ"},
      {"$MODE=17,CW", true, -1, "*ERROR - $MODE=17 CW: no channel 17 (1..16)"},
      {"$MODE=0,CW", true, -1, "*ERROR - $MODE=0 CW: no channel 0 (1..16)"},
      {"$MODE=3X,CW", true, -1, "*ERROR - $MODE=3X CW: no channel 3X (1..16)"},
      {"$MODE=3,PSK250", true, -1,
       "*ERROR - $MODE=3 PSK250: unknown mode PSK250 (BPSK31, QPSK31, BPSK63, QPSK63, BPSK125, QPSK125 or CW)"},
      {"$MODE=3,CW,12X0", true, -1, "*ERROR - $MODE=3 CW 12X0: frequency 12X0 is no number"},
      {"$MODE=3,CW,5000", true, -1,
       "*ERROR - $MODE=3 CW 5000: channel 3 at 5000 Hz: channels must lie above 0 Hz and below 3975 Hz at 8000 "
       "samples per second"},
      {"$MODE=3,CW,1300", true, -1, "*ERROR - $MODE=3 CW 1300: channels 3 and 4 both at 1300 Hz: two signals on one tone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    MasterRig rig;
    // A started channel without schedule.lst would switch itself off again.
    for (int n = 1; n <= kChannelCount; ++n) rig.WriteFile(QString("Channel-%1/schedule.lst").arg(n), "");
    EXPECT_EQ(rig.master.RunEntryCommand(c.line), c.consumed);
    for (int ch = 0; ch < kChannelCount; ++ch) EXPECT_EQ(rig.model.TxOn(ch), ch == c.channelOn) << ch;
    EXPECT_EQ(rig.LogLines(), *c.log ? QStringList{c.log} : QStringList{});
    EXPECT_TRUE(rig.boxes.isEmpty());
  }
}

// $Mode changes the channel's line of the run's plan: its next switch-on is in the new
// mode, its tone moves, and a change that would not work changes nothing.
TEST(MasterLine, ModeGivesAChannelItsLineForTheRestOfTheRun) {
  MasterRig rig;
  EXPECT_TRUE(rig.master.RunEntryCommand("$Mode=2,BPSK125,1650"));
  EXPECT_EQ(rig.generators[1]->HomeMode(), MODE_BPSK125);
  EXPECT_EQ(rig.source.moved, (std::vector<std::pair<int, double>>{{1, 1650.0}}));
  EXPECT_EQ(rig.plan.RunPlan()[1].mode, MODE_BPSK125);
  EXPECT_EQ(rig.plan.RunPlan()[1].frequency, 1650.0);
  EXPECT_EQ(rig.plan.Shown(1).frequency, 1650.0);
  // 1650 Hz lies among channels 6 to 8: the overlaps it brings are named by both numbers.
  EXPECT_EQ(rig.LogLines(),
            (QStringList{"Channel 2 for this run: BPSK125 at 1650 Hz",
                         "Warning: channels 2 and 7 are 50 Hz apart, closer than the 150 Hz their BPSK125 and BPSK31 "
                         "signals take: they overlap",
                         "Warning: channels 2 and 8 are 50 Hz apart, closer than the 150 Hz their BPSK125 and BPSK31 "
                         "signals take: they overlap"}));
  rig.schedules.SwitchByHand(1, true);
  EXPECT_EQ(rig.Take(1), SwitchOnEntries(MODE_BPSK125));

  // Without a frequency the tone stays; refused changes leave everything as it was.
  EXPECT_TRUE(rig.master.RunEntryCommand("$Mode=2,QPSK63"));
  EXPECT_EQ(rig.source.moved.size(), 1u);
  EXPECT_EQ(rig.plan.RunPlan()[1].frequency, 1650.0);
  for (const char* refused : {"$Mode=2,CW,1000", "$Mode=2,BPSK31,-5", "$Mode=2,FOO"}) {
    SCOPED_TRACE(refused);
    EXPECT_TRUE(rig.master.RunEntryCommand(refused));
    EXPECT_EQ(rig.generators[1]->HomeMode(), MODE_QPSK63);
    EXPECT_EQ(rig.plan.RunPlan()[1].mode, MODE_QPSK63);
    EXPECT_EQ(rig.source.moved.size(), 1u);
    EXPECT_TRUE(rig.LogLines().last().startsWith("*ERROR - $MODE=2 ")) << rig.LogLines().last().toStdString();
  }
  rig.plan.EndRun();
  EXPECT_TRUE(rig.master.RunEntryCommand("$Mode=2,CW"));
  EXPECT_EQ(rig.LogLines().last(), "*ERROR - $MODE=2 CW: the station is not running");
  EXPECT_EQ(rig.generators[1]->HomeMode(), MODE_QPSK63);
}

TEST(MasterLine, StartLoadsTheScheduleAndStopSwitchesTheChannelOff) {
  MasterRig rig;
  rig.WriteFile("Channel-2/schedule.lst", "NEWS.TXT\n");
  EXPECT_TRUE(rig.master.RunEntryCommand("$START=2"));
  EXPECT_TRUE(rig.model.TxOn(1));
  EXPECT_EQ(rig.model.Status(1), STATUS_ON);
  EXPECT_EQ(rig.programs[1].Entries(), QStringList{"NEWS.TXT"});
  EXPECT_EQ(rig.Take(1), (std::vector<int>{CODE_ON, CODE_IDLE}));
  EXPECT_TRUE(rig.master.RunEntryCommand("$STOP=2"));
  EXPECT_FALSE(rig.model.TxOn(1));
  EXPECT_EQ(rig.model.Status(1), STATUS_OFF);
  EXPECT_EQ(rig.Take(1), std::vector<int>{CODE_CARRIER_OFF});
}

TEST(MasterLine, WrapTurnsTheScheduleIntoTheClosingSequence) {
  MasterRig rig;
  rig.programs[4].Append("NEWS.TXT");
  EXPECT_TRUE(rig.master.RunEntryCommand("$Wrap=5"));
  EXPECT_EQ(rig.programs[4].Next(), "Footer.txt");
  EXPECT_EQ(rig.programs[4].Entries(), (QStringList{"$cwid=5", "$wrapoff=5 Completed program."}));
  EXPECT_EQ(rig.Take(4), std::vector<int>{CODE_ON});
  // The closing entry prepares to $WRAPOFF=5 with the note's letters behind it.
  EXPECT_TRUE(rig.master.RunEntryCommand("$wrapoff=5 Completed program."));
  const auto off = rig.Take(4);
  ASSERT_GE(off.size(), 2u);
  EXPECT_EQ(std::vector<int>(off.begin(), off.begin() + 2), (std::vector<int>{CODE_OFF, CODE_NOP}));
  EXPECT_EQ(rig.programs[4].Entries().size(), 0);
  EXPECT_TRUE(rig.programs[4].Next().isEmpty());
}

TEST(MasterLine, CwidQueuesOneIdentificationOnly) {
  MasterRig rig;
  rig.AddLine("$CWID=3");
  rig.AddLine("$FOO");
  rig.Tick();
  EXPECT_EQ(rig.Lines(), QStringList{"$FOO"});
  EXPECT_GT(rig.generators[2]->Queued(), 0u);
}

TEST(MasterReload, FillsTheListAndAReloadFromTheListIsConsumedAfterTheRebuild) {
  MasterRig rig;
  EXPECT_TRUE(rig.master.RunEntryCommand("$RELOAD"));
  EXPECT_EQ(rig.LogLines(), QStringList{"*Err ProcessListBoxCommand Reload- $RELOAD"});
  rig.WriteFile("Master.lst", "$Start=1\r\n\r\n$Reload\n$Stop=1\n");
  rig.master.Reload();
  // The blank line stays in the script (Save writes it back); running, it costs no second.
  EXPECT_EQ(rig.Lines(), (QStringList{"$Wait=5 // Wait for Load", "$Start=1", "", "$Reload", "$Stop=1"}));
  // $RELOAD=X reloads the master list, $RELOAD=3 only channel 3's schedule.
  rig.WriteFile("Channel-3/schedule.lst", "A.TXT\n");
  EXPECT_TRUE(rig.master.RunEntryCommand("$RELOAD=3"));
  EXPECT_EQ(rig.programs[2].Entries(), QStringList{"A.TXT"});
  rig.model.Master().Clear();
  EXPECT_TRUE(rig.master.RunEntryCommand("$RELOAD=X"));
  EXPECT_EQ(rig.Lines().size(), 5);
  // Run from the script: the new script follows at once, without the wait for load.
  rig.model.Master().Clear();
  rig.AddLine("$Reload");
  rig.Tick();
  EXPECT_EQ(rig.Lines(), (QStringList{"$Start=1", "", "$Reload", "$Stop=1"}));
}

// What an editor or a careless hand leaves in Master.lst: a line over 255 bytes is left
// out whole with one log line, so no tail of a comment runs; a byte-order mark is no
// part of the first line.
TEST(MasterReload, ALongLineIsLeftOutWholeAndAByteOrderMarkIsNoPartOfTheFirstLine) {
  struct Case {
    const char* name;
    QByteArray file;
    QStringList lines;
    QStringList log;
  };
  const QByteArray comment = "// " + QByteArray(300, 'x') + "$Start=2 // comment";
  const Case cases[] = {
      {"CommentWithACommandInItsTail", comment + "\n$Start=1\n", {"$Start=1"},
       {"*Err Master.lst line 1: longer than 255 bytes - skipped"}},
      {"TenMegabytes", "$Start=1\n" + QByteArray(10 << 20, 'y') + "$Start=2\r\n$Wait=1\n", {"$Start=1", "$Wait=1"},
       {"*Err Master.lst line 2: longer than 255 bytes - skipped"}},
      {"JustFits", QByteArray(247, '/') + "$Start=2\n$Start=1", {QString(247, '/') + "$Start=2", "$Start=1"}, {}},
      {"ByteOrderMark", "\xEF\xBB\xBF" "$Start=1\n", {"$Start=1"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MasterRig rig;
    rig.WriteFile("Master.lst", c.file);
    rig.master.Reload();
    EXPECT_EQ(rig.model.Master().Lines(), c.lines);
    EXPECT_EQ(rig.LogLines(), c.log);
    for (int i = 0; i < 12; ++i) rig.Tick();
    EXPECT_TRUE(rig.model.TxOn(0));
    EXPECT_FALSE(rig.model.TxOn(1));
    for (const QString& line : rig.LogLines()) EXPECT_FALSE(line.startsWith("Skipped master line")) << line.toStdString();
  }
}

TEST(MasterKill, AnyLineWithKillStopsEverything) {
  MasterRig rig;
  rig.AddLine("$FOO $KILL");
  rig.AddLine("$START=1");
  rig.Tick();
  EXPECT_EQ(rig.stops, 1);
  EXPECT_TRUE(rig.Lines().isEmpty());
  // Nothing more runs, but the script is there for the next Run.
  EXPECT_EQ(rig.model.Master().Lines(), (QStringList{"$FOO $KILL", "$START=1"}));
}

// $WAIT=s turns into a $TIME line; the line after it runs s + 2 ticks later.
TEST(MasterTiming, WaitHoldsTheNextLineForItsSecondsAndTwoTicks) {
  for (int seconds : {5, 0, -3}) {
    SCOPED_TRACE(seconds);
    MasterRig rig;
    rig.AddLine(QString("$Wait=%1").arg(seconds));
    rig.AddLine("$START=1");
    int ticks = 0;
    while (!rig.model.TxOn(0) && ticks < 20) {
      rig.Tick();
      ++ticks;
    }
    EXPECT_EQ(ticks, std::max(seconds, 0) + 3);  // the $WAIT tick, then s + 2
  }
}

// The wait is the run's: once the station stops, the clock no longer counts down to it.
TEST(MasterTiming, TheCountdownEndsWithTheRun) {
  MasterRig rig;
  rig.AddLine("$Wait=60");
  for (int i = 0; i < 3; ++i) rig.Tick();
  EXPECT_EQ(rig.model.ClockText(), "Fri Dec 18 14:05:12 2026   wait 58 s");
  rig.SetRunning(false);
  rig.Tick();
  EXPECT_EQ(rig.model.ClockText(), "Fri Dec 18 14:05:13 2026");
}

TEST(MasterTiming, TimeLinesWaitForTheirMomentOrGoAtOnce) {
  MasterRig rig;
  // The countdown shows in the clock field, also before the line runs.
  rig.AddLine("$Time=12/18/2026,14:05:20");
  rig.AddLine("$START=1");
  rig.Tick();  // 14:05:10: interpreted, target set, kept
  EXPECT_EQ(rig.master.TargetTime() - rig.master.CurrentTime(), 10);
  EXPECT_EQ(FormatDateTime(rig.master.TargetTime()), "12/18/2026,14:05:20 ");
  rig.Tick();
  EXPECT_EQ(rig.model.ClockText(), "Fri Dec 18 14:05:11 2026   wait 9 s");
  for (int i = 0; i < 9; ++i) rig.Tick();
  EXPECT_FALSE(rig.model.TxOn(0));
  rig.Tick();  // 14:05:21: past, deleted
  rig.Tick();
  EXPECT_TRUE(rig.model.TxOn(0));
  // A two-digit year lies before 1970: deleted when interpreted.
  rig.AddLine("$Time=12/18/26,14:05:20");
  rig.AddLine("$STOP=1");
  rig.Tick();
  EXPECT_EQ(rig.Lines(), QStringList{"$STOP=1"});
  EXPECT_EQ(ParseDateTime(""), 0);
  EXPECT_EQ(ParseDateTime("12/18/2026"), 0);
  EXPECT_EQ(FormatDateTime(ParseDateTime("13/01/2026 00:00:00")), "01/01/2027,00:00:00 ");
}

// A blank line, which once halted the list for good, is passed over at no cost.
TEST(MasterTiming, ABlankLineNeitherHaltsTheScriptNorCostsASecond) {
  MasterRig rig;
  rig.AddLine("");
  rig.AddLine("$START=1");
  rig.Tick();
  EXPECT_TRUE(rig.model.TxOn(0));
  rig.SetRunning(false);
  rig.AddLine("$STOP=1");
  rig.Tick();
  EXPECT_TRUE(rig.model.TxOn(0)) << "nothing runs while the engine does not";
}

// Numbers at the ends of the integer range: a wait is held within a century, a date
// field that cannot be shifted into the calendar is no moment at all.
TEST(MasterTiming, HugeWaitsAndDatesStayInTheCalendar) {
  MasterRig rig;
  rig.AddLine("x");
  EXPECT_TRUE(rig.master.RunEntryCommand("$WAIT=0x7fffffffffffffff"));
  EXPECT_EQ(rig.Lines()[0], "$Time=03/04/2127,14:05:09 ");  // a century of 366-day years on
  EXPECT_TRUE(rig.master.RunEntryCommand("$WAIT=-0x7fffffffffffffff"));
  EXPECT_EQ(ParseDateTime("1/1/-2147483648 0:0:0"), 0);
  EXPECT_EQ(ParseDateTime("-2147483648/1/2026 0:0:0"), 0);
}

// A schedule's $Wait holds the master script; it once took the script's next line
// with it, and a schedule's $Time in the past deleted one.
TEST(MasterLine, WaitInAChannelScheduleHoldsTheScriptAndTakesNoLineOfIt) {
  MasterRig rig;
  rig.model.SetMasterEnabled(false);
  rig.AddLine("$START=1");
  EXPECT_TRUE(rig.master.RunEntryCommand("$WAIT=60"));
  EXPECT_EQ(rig.Lines(), (QStringList{"$Time=12/18/2026,14:06:09 ", "$START=1"}));
  EXPECT_TRUE(rig.master.RunEntryCommand("$Time=12/18/2025,14:06:09"));
  EXPECT_EQ(rig.model.Master().Lines(), QStringList{"$START=1"});
}

}  // namespace
}  // namespace tarnvik
