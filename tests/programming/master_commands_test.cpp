#include "programming/master_commands.h"

#include <gtest/gtest.h>

#include "programming_fixture.h"

namespace tarnvik {
namespace {

using testkit::ProgrammingRig;

// The controller with the real schedules and transmit files behind it.
struct MasterRig : ProgrammingRig {
  MasterRig() : macros(clock), transmit(context, macros, master), schedules(context, transmit), master(context, schedules) {
    panel.enable.SetChecked(true);
    context.stop = [this] { ++stops; };
    // Channel 1 has a schedule, so $START=1 keeps it on.
    WriteFile("Channel-1/schedule.lst", "");
  }
  // One second of the clock timer.
  void Tick() {
    clock.Advance(1000);
    master.ClockTick();
  }
  QStringList Lines() const { return panel.masterList.Items(); }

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
      {"$FOO", true, -1, "*ERROR - $FOO"},
      {"no dollar", true, -1, "Skipped master line: no dollar"},
      {"   // only a note", true, -1, ""},
      {"$- a note", true, -1, ""},
      {"$Time=12/18/26 14:05:09", true, -1, "*ERROR - $TIME=12/18/2614:05:09"},
      {"$STOP=2", true, -1, "Script commanded STOP"},
      {"$CWID=3", true, -1, ""},
      {"$CWID=0", true, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    MasterRig rig;
    // A started channel without schedule.lst would switch itself off again.
    for (int n = 1; n <= kChannelCount; ++n) rig.WriteFile(QString("Channel-%1/schedule.lst").arg(n), "");
    EXPECT_EQ(rig.master.ProcessListBoxCommand(c.line), c.consumed);
    for (int ch = 0; ch < kChannelCount; ++ch) EXPECT_EQ(rig.panel.TxOnBox(ch).Checked(), ch == c.channelOn) << ch;
    EXPECT_EQ(rig.LogLines(), *c.log ? QStringList{c.log} : QStringList{});
    EXPECT_TRUE(rig.boxes.isEmpty());
  }
}

TEST(MasterLine, StartLoadsTheScheduleAndStopSwitchesTheChannelOff) {
  MasterRig rig;
  rig.WriteFile("Channel-2/schedule.lst", "NEWS.TXT\n");
  EXPECT_TRUE(rig.master.ProcessListBoxCommand("$START=2"));
  EXPECT_TRUE(rig.panel.TxOnBox(1).Checked());
  EXPECT_EQ(rig.panel.StatusIcon(1), STATUS_ON);
  EXPECT_EQ(rig.programs[1].Entries(), QStringList{"NEWS.TXT"});
  EXPECT_EQ(rig.Take(1), (std::vector<int>{CODE_ON, CODE_IDLE}));
  EXPECT_TRUE(rig.master.ProcessListBoxCommand("$STOP=2"));
  EXPECT_FALSE(rig.panel.TxOnBox(1).Checked());
  EXPECT_EQ(rig.panel.StatusIcon(1), STATUS_OFF);
  EXPECT_EQ(rig.Take(1), std::vector<int>{CODE_CARRIER_OFF});
}

TEST(MasterLine, WrapTurnsTheScheduleIntoTheClosingSequence) {
  MasterRig rig;
  rig.programs[4].Append("NEWS.TXT");
  EXPECT_TRUE(rig.master.ProcessListBoxCommand("$Wrap=5"));
  EXPECT_EQ(rig.programs[4].Current(), "Footer.txt");
  EXPECT_EQ(rig.programs[4].Entries(), (QStringList{"$cwid=5", "$wrapoff=5 Completed program."}));
  EXPECT_EQ(rig.Take(4), std::vector<int>{CODE_ON});
  // The closing entry prepares to $WRAPOFF=5 with the note's letters behind it.
  EXPECT_TRUE(rig.master.ProcessListBoxCommand("$wrapoff=5 Completed program."));
  const auto off = rig.Take(4);
  ASSERT_GE(off.size(), 2u);
  EXPECT_EQ(std::vector<int>(off.begin(), off.begin() + 2), (std::vector<int>{CODE_OFF, CODE_NOP}));
  EXPECT_EQ(rig.programs[4].Entries().size(), 0);
  EXPECT_TRUE(rig.programs[4].Current().isEmpty());
}

TEST(MasterLine, CwidQueuesOneIdentificationOnly) {
  MasterRig rig;
  rig.panel.masterList.AddString("$CWID=3");
  rig.panel.masterList.AddString("$FOO");
  rig.Tick();
  EXPECT_EQ(rig.Lines(), QStringList{"$FOO"});
  EXPECT_GT(rig.generators[2]->Queued(), 0u);
}

TEST(MasterReload, FillsTheListAndAReloadFromTheListIsConsumedAfterTheRebuild) {
  MasterRig rig;
  EXPECT_TRUE(rig.master.ProcessListBoxCommand("$RELOAD"));
  EXPECT_EQ(rig.LogLines(), QStringList{"*Err ProcessListBoxCommand Reload- $RELOAD"});
  rig.WriteFile("Master.lst", "$Start=1\r\n\r\n$Reload\n$Stop=1\n");
  rig.master.OnReload();
  EXPECT_EQ(rig.Lines(), (QStringList{"$Wait=5 // Wait for Load", "$Start=1", "$Reload", "$Stop=1"}));
  // $RELOAD=X reloads the master list, $RELOAD=3 only channel 3's schedule.
  rig.WriteFile("Channel-3/schedule.lst", "A.TXT\n");
  EXPECT_TRUE(rig.master.ProcessListBoxCommand("$RELOAD=3"));
  EXPECT_EQ(rig.programs[2].Entries(), QStringList{"A.TXT"});
  rig.panel.masterList.ResetContent();
  EXPECT_TRUE(rig.master.ProcessListBoxCommand("$RELOAD=X"));
  EXPECT_EQ(rig.Lines().size(), 4);
  // Run from the top of the list: consumed after the rebuild, so the tick deletes the
  // new first line, the wait line.
  rig.panel.masterList.ResetContent();
  rig.panel.masterList.AddString("$Reload");
  rig.Tick();
  EXPECT_EQ(rig.Lines(), (QStringList{"$Start=1", "$Reload", "$Stop=1"}));
}

TEST(MasterKill, AnyLineWithKillStopsEverything) {
  MasterRig rig;
  rig.panel.masterList.AddString("$FOO $KILL");
  rig.panel.masterList.AddString("$START=1");
  rig.Tick();
  EXPECT_EQ(rig.stops, 1);
  EXPECT_TRUE(rig.Lines().isEmpty());
}

// $WAIT=s turns into a $TIME line; the line after it runs s + 2 ticks later.
TEST(MasterTiming, WaitHoldsTheNextLineForItsSecondsAndTwoTicks) {
  for (int seconds : {5, 0, -3}) {
    SCOPED_TRACE(seconds);
    MasterRig rig;
    rig.panel.masterList.AddString(QString("$Wait=%1").arg(seconds));
    rig.panel.masterList.AddString("$START=1");
    int ticks = 0;
    while (!rig.panel.TxOnBox(0).Checked() && ticks < 20) {
      rig.Tick();
      ++ticks;
    }
    EXPECT_EQ(ticks, std::max(seconds, 0) + 3);  // the $WAIT tick, then s + 2
  }
}

TEST(MasterTiming, TimeLinesWaitForTheirMomentOrGoAtOnce) {
  MasterRig rig;
  // The countdown shows in the clock field, also before the line runs.
  rig.panel.masterList.AddString("$Time=12/18/2026,14:05:20");
  rig.panel.masterList.AddString("$START=1");
  rig.Tick();  // 14:05:10: interpreted, target set, kept
  EXPECT_EQ(rig.master.TargetTime() - rig.master.CurrentTime(), 10);
  EXPECT_EQ(FormatDateTime(rig.master.TargetTime()), "12/18/2026,14:05:20 ");
  rig.Tick();
  EXPECT_EQ(rig.panel.clock.Text(), "Fri Dec 18 14:05:11 2026   (     9 )");
  for (int i = 0; i < 9; ++i) rig.Tick();
  EXPECT_FALSE(rig.panel.TxOnBox(0).Checked());
  rig.Tick();  // 14:05:21: past, deleted
  rig.Tick();
  EXPECT_TRUE(rig.panel.TxOnBox(0).Checked());
  // A two-digit year lies before 1970: deleted when interpreted.
  rig.panel.masterList.AddString("$Time=12/18/26,14:05:20");
  rig.panel.masterList.AddString("$STOP=1");
  rig.Tick();
  EXPECT_EQ(rig.Lines(), QStringList{"$STOP=1"});
  EXPECT_EQ(ParseDateTime(""), 0);
  EXPECT_EQ(ParseDateTime("12/18/2026"), 0);
  EXPECT_EQ(FormatDateTime(ParseDateTime("13/01/2026 00:00:00")), "01/01/2027,00:00:00 ");
}

TEST(MasterCaption, EnableBlinksWhenHaltedAndReadsDisableWhileWorking) {
  MasterRig rig;
  rig.Tick();
  EXPECT_EQ(rig.panel.enable.Text(), "Disable");  // checked, list empty
  rig.panel.masterList.AddString("");
  rig.panel.masterList.AddString("$START=1");
  QStringList captions;
  for (int i = 0; i < 4; ++i) {
    rig.Tick();
    captions << rig.panel.enable.Text();
  }
  EXPECT_EQ(captions, (QStringList{"", "Enable", "", "Enable"}));  // an empty line halts
  EXPECT_FALSE(rig.panel.TxOnBox(0).Checked());
  rig.SetRunning(false);
  rig.Tick();
  EXPECT_EQ(rig.panel.enable.Text(), "Enable");
}

TEST(MasterButtons, AddDeleteClearAndDoubleClick) {
  MasterRig rig;
  rig.panel.commandCombo.SetText("$Start=1");
  rig.master.OnAdd();
  rig.panel.commandCombo.SetText("$Stop=1");
  rig.master.OnAdd();
  rig.panel.masterList.SetCurSel(0);
  rig.panel.commandCombo.SetText("$Wait=5");
  rig.master.OnAdd();  // before the selected line
  EXPECT_EQ(rig.Lines(), (QStringList{"$Wait=5", "$Start=1", "$Stop=1"}));
  rig.master.OnMasterDoubleClick(2);
  EXPECT_EQ(rig.panel.commandCombo.Text(), "$Stop=1");
  EXPECT_EQ(rig.Lines().size(), 3);
  rig.panel.masterList.SetCurSel(1);
  rig.master.OnDelete();
  EXPECT_EQ(rig.Lines(), (QStringList{"$Wait=5", "$Stop=1"}));
  rig.master.OnDelete();  // nothing selected now
  EXPECT_EQ(rig.Lines().size(), 2);
  rig.master.OnClear();
  EXPECT_TRUE(rig.Lines().isEmpty());
}

// Numbers at the ends of the integer range: a wait is held within a century, a date
// field that cannot be shifted into the calendar is no moment at all.
TEST(MasterTiming, HugeWaitsAndDatesStayInTheCalendar) {
  MasterRig rig;
  rig.panel.masterList.AddString("x");
  EXPECT_FALSE(rig.master.ProcessListBoxCommand("$WAIT=0x7fffffffffffffff"));
  EXPECT_EQ(rig.Lines()[0], "$Time=03/04/2127,14:05:09 ");  // a century of 366-day years on
  EXPECT_FALSE(rig.master.ProcessListBoxCommand("$WAIT=-0x7fffffffffffffff"));
  EXPECT_EQ(ParseDateTime("1/1/-2147483648 0:0:0"), 0);
  EXPECT_EQ(ParseDateTime("-2147483648/1/2026 0:0:0"), 0);
}

TEST(MasterLine, WaitInAChannelScheduleRewritesTheMasterList) {
  MasterRig rig;
  rig.panel.enable.SetChecked(false);
  rig.panel.masterList.AddString("$START=1");
  EXPECT_FALSE(rig.master.ProcessListBoxCommand("$WAIT=60"));
  EXPECT_EQ(rig.Lines(), QStringList{"$Time=12/18/2026,14:06:09 "});
}

}  // namespace
}  // namespace tarnvik
