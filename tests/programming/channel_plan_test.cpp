/*
 * Pins down the text form of a channel plan and the model that holds it. Text goes through
 * ParseChannelPlan into one optional line per channel, and back out through FormatChannelPlan or,
 * over an existing file, MergeChannelPlan; ExpectLines compares the results. The model tests take
 * ChannelPlanModel through its order of use: read, edit and write a file, then ApplyTo, BeginRun,
 * changes and EndRun for a run. The text and messages count channels from 1, the arrays and model
 * calls from 0, so channel 5 is index 4.
 */
#include "station/channel_plan_model.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <map>

#include "signal/modes.h"

namespace tarnvik {
namespace {

using Lines = std::map<int, ChannelPlan>;  // by channel number, 1..16

void ExpectLines(const PlanLines& got, const Lines& want) {
  for (int c = 0; c < kChannelCount; ++c) {
    SCOPED_TRACE(c + 1);
    const auto it = want.find(c + 1);
    // From here both sides have the line or neither has, which makes the dereferences below valid.
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(got[c].has_value(), it != want.end());
    if (!got[c]) continue;
    EXPECT_EQ(got[c]->mode, it->second.mode);
    EXPECT_EQ(got[c]->frequency, it->second.frequency);
    EXPECT_EQ(got[c]->levelDb, it->second.levelDb);
    EXPECT_EQ(got[c]->rsid, it->second.rsid);
  }
}

TEST(ChannelPlanFile, EachLineGivesItsChannelOrIsSkippedWithItsNumber) {
  struct Case {
    const char* name;
    QByteArray text;
    Lines lines;
    QStringList problems;
  };
  const Case cases[] = {
      {"the example", "3 BPSK63 1250 -3 on\n", {{3, {MODE_BPSK63, 1250, -3, true}}}, {}},
      {"any case, blanks, tabs, CR LF, comments",
       "// a station's plan\r\n\r\n  1\tqpsk125  1000.5 0 OFF // fast\r\n16 cw 2900 -12 On\r\n",
       {{1, {MODE_QPSK125, 1000.5, 0, false}}, {16, {MODE_CW, 2900, -12, true}}},
       {}},
      {"level and RSID may be left out", "2 QPSK31 1100\n5 BPSK125 1500 -6\n",
       {{2, {MODE_QPSK, 1100, 0, false}}, {5, {MODE_BPSK125, 1500, -6, false}}},
       {}},
      {"the old option names", "1 bpsk 1000\n2 QPSK 1100\n", {{1, {MODE_BPSK, 1000, 0, false}}, {2, {MODE_QPSK, 1100, 0, false}}}, {}},
      {"levels held to 0..-30 dB", "1 BPSK31 1000 -45\n2 BPSK31 1100 +3\n",
       {{1, {MODE_BPSK, 1000, -30, false}}, {2, {MODE_BPSK, 1100, 0, false}}},
       {}},
      {"bad lines", "0 BPSK31 1000\n17 BPSK31 1000\nx BPSK31 1000\n4 PSK250 1000\n4 BPSK31 12x0\n"
                    "4 BPSK31 1200 loud\n4 BPSK31 1200 -3 maybe\n4 BPSK31\n4 BPSK31 1200 -3 on extra\n"
                    "4 BPSK31 1200 nan\n4 BPSK31 inf\n4 BPSK31 1200 -3 off\n",
       {{4, {MODE_BPSK, 1200, -3, false}}},
       {"line 1: no channel 0 (1..16) - skipped", "line 2: no channel 17 (1..16) - skipped",
        "line 3: no channel x (1..16) - skipped",
        "line 4: unknown mode PSK250 (BPSK31, QPSK31, BPSK63, QPSK63, BPSK125, QPSK125 or CW) - skipped",
        "line 5: frequency 12x0 is no number - skipped", "line 6: level loud is no number of dB - skipped",
        "line 7: RSID maybe is neither on nor off - skipped", "line 8: not N MODE FREQ LEVEL RSID - skipped",
        "line 9: not N MODE FREQ LEVEL RSID - skipped", "line 10: level nan is no number of dB - skipped",
        "line 11: frequency inf is no number - skipped"}},
      {"a second line for a channel", "7 BPSK31 1600\n// a note\n7 CW 1650\n", {{7, {MODE_BPSK, 1600, 0, false}}},
       {"line 3: channel 7 again, line 1 holds it - skipped"}},
      {"a long field is cut in the note", "1 " + QByteArray(300, 'Q') + " 1000\n", {},
       {"line 1: unknown mode " + QString(24, 'Q') + "... (BPSK31, QPSK31, BPSK63, QPSK63, BPSK125, QPSK125 or CW) - skipped"}},
      {"nothing", "", {}, {}},
      {"a byte-order mark is no part of the first line", "\xEF\xBB\xBF" "3 BPSK63 1250 -3 on\n",
       {{3, {MODE_BPSK63, 1250, -3, true}}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlanFileText read = ParseChannelPlan(c.text);
    ExpectLines(read.lines, c.lines);
    EXPECT_EQ(read.count, static_cast<int>(c.lines.size()));
    EXPECT_EQ(read.problems, c.problems);
  }
}

TEST(ChannelPlanFile, WhatIsWrittenReadsBackLineForLine) {
  PlanLines lines;
  // Minus zero must be written as 0. Reading back cannot show this, since -0.0 == 0.0; the
  // comparison of the text below does.
  lines[0] = ChannelPlan{MODE_QPSK125, 812.25, -0.0, true};
  lines[2] = ChannelPlan{MODE_BPSK63, 1250, -3, true};
  lines[15] = ChannelPlan{MODE_CW, 2900, -30, false};
  const QByteArray text = FormatChannelPlan(lines);
  // Only the end is compared, as a note on the format comes first. Lines are written in channel
  // order: indexes 0, 2 and 15 are channels 1, 3 and 16.
  EXPECT_TRUE(text.endsWith("\n1 QPSK125 812.25 0 on\n3 BPSK63 1250 -3 on\n16 CW 2900 -30 off\n")) << text.toStdString();
  const PlanFileText read = ParseChannelPlan(text);
  ExpectLines(read.lines, {{1, {MODE_QPSK125, 812.25, 0, true}}, {3, {MODE_BPSK63, 1250, -3, true}},
                           {16, {MODE_CW, 2900, -30, false}}});
  EXPECT_TRUE(read.problems.isEmpty());
  // Every mode by its name.
  for (const ModeRow& m : Modes()) {
    // Taken from the Modes() table, so a mode added there is tested too: its written name must be
    // one the parser knows.
    PlanLines one;
    one[4] = ChannelPlan{m.code, 1400, -1.5, false};
    ExpectLines(ParseChannelPlan(FormatChannelPlan(one)).lines, {{5, {m.code, 1400, -1.5, false}}});
  }
}

// Save puts the window's lines into the operator's file: what they wrote around them stays.
TEST(ChannelPlanFile, SavingKeepsTheOperatorsCommentsAndTheLinesItSkipped) {
  const QByteArray file =
      "// bulletin station, winter plan\n"
      "\n"
      "1 BPSK31 1000   // the bulletin\n"
      "2 qpsk63 1100 -3 on\n"
      "3 PSK250 1200   // typo, skipped\n"
      "4 CW 1300 -6 off // beacon\n";
  struct Case {
    const char* name;
    QByteArray text;
    std::function<void(PlanLines&)> edit;
    QByteArray expected;
  };
  // A line the edit leaves alone keeps its spelling, such as "qpsk63", while a changed one is
  // written anew in full: "1 BPSK31 1000" moved to 1050 Hz becomes "1 BPSK31 1050 0 off".
  const Case cases[] = {
      {"unchanged: byte for byte", file, [](PlanLines&) {}, file},
      {"a changed line keeps its comment, a new one goes last, a removed one goes", file,
       [](PlanLines& l) {
         // Indexes here, channel numbers in the text: l[0] changes channel 1, l[3] takes out
         // channel 4 together with its comment, and l[9] adds channel 10.
         l[0]->frequency = 1050;
         l[3].reset();
         l[9] = ChannelPlan{MODE_BPSK125, 1900, 0, true};
       },
       "// bulletin station, winter plan\n"
       "\n"
       "1 BPSK31 1050 0 off // the bulletin\n"
       "2 qpsk63 1100 -3 on\n"
       "3 PSK250 1200   // typo, skipped\n"
       "10 BPSK125 1900 0 on\n"},
      {"CR LF stays CR LF", "// plan\r\n1 BPSK31 1000\r\n2 QPSK63 1100 -3 on\r\n",
       [](PlanLines& l) {
         l[0]->levelDb = -1;
         l[4] = ChannelPlan{MODE_CW, 1400, 0, false};
       },
       "// plan\r\n1 BPSK31 1000 -1 off\r\n2 QPSK63 1100 -3 on\r\n5 CW 1400 0 off\r\n"},
      {"a last line without a newline gets one", "1 BPSK31 1000", [](PlanLines& l) { l[1] = ChannelPlan{MODE_CW, 1100, 0, false}; },
       "1 BPSK31 1000\n2 CW 1100 0 off\n"},
      {"a byte-order mark stays with the comment it leads", "\xEF\xBB\xBF// winter\n1 BPSK31 1000\n",
       [](PlanLines& l) { l[0]->frequency = 1050; }, "\xEF\xBB\xBF// winter\n1 BPSK31 1050 0 off\n"},
      {"a changed first line goes without it", "\xEF\xBB\xBF" "1 BPSK31 1000\n",
       [](PlanLines& l) { l[0]->frequency = 1050; }, "1 BPSK31 1050 0 off\n"},
      {"a blank line stays when the last line goes", "// winter\n\n1 BPSK31 1000", [](PlanLines& l) { l[0].reset(); },
       "// winter\n\n"},
      {"no file: the note on the format and the lines", "", [](PlanLines& l) { l[2] = ChannelPlan{MODE_BPSK63, 1250, -3, true}; },
       FormatChannelPlan([] {
         PlanLines l;
         l[2] = ChannelPlan{MODE_BPSK63, 1250, -3, true};
         return l;
       }())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The edit starts from the lines the file holds. With an empty plan instead, each channel not
    // set again would count as one to take out of the file.
    PlanLines lines = ParseChannelPlan(c.text).lines;
    c.edit(lines);
    const QByteArray merged = MergeChannelPlan(c.text, lines);
    EXPECT_EQ(merged, c.expected) << merged.toStdString();
    // What is saved reads back as the lines the window had.
    Lines want;
    for (int ch = 0; ch < kChannelCount; ++ch)
      if (lines[ch]) want[ch + 1] = *lines[ch];
    ExpectLines(ParseChannelPlan(merged).lines, want);
  }
}

struct PlanDir {
  PlanDir() { EXPECT_TRUE(dir.isValid()); }
  QString Path() const { return dir.filePath(ChannelPlanModel::kFileName); }
  // Replaces the whole file; the QFile closes on return, so the bytes are written out before the
  // model reads them.
  void Write(const QByteArray& text) const {
    QFile file(Path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  QByteArray Read() const {
    QFile file(Path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  QTemporaryDir dir;
};

// The file's faults are told at the read that finds them, and not again while it stays
// as it is; the operator's edits are the model's until saved or read over.
TEST(ChannelPlanModelFile, ReadEditSaveAndReadAgain) {
  PlanDir dir;
  ChannelPlanModel plan;
  QSignalSpy changes(&plan, &ChannelPlanModel::changed);
  EXPECT_TRUE(plan.ReadFile(dir.Path()).isEmpty());  // no file: every channel by the rule
  EXPECT_EQ(plan.LineCount(), 0);

  dir.Write("2 BPSK63 1250 -3 on\n3 PSK250 1300\n");
  EXPECT_EQ(plan.ReadFile(dir.Path()), QStringList{"line 2: unknown mode PSK250 (BPSK31, QPSK31, BPSK63, QPSK63, "
                                                   "BPSK125, QPSK125 or CW) - skipped"});
  EXPECT_EQ(plan.LineCount(), 1);
  EXPECT_FALSE(plan.Unsaved());
  EXPECT_TRUE(plan.ReadFile(dir.Path()).isEmpty()) << "told once";
  // Three reads, one signal: the missing file left the empty plan as it was, the second read
  // brought channel 2, the third found it unchanged.
  EXPECT_EQ(changes.count(), 1) << "the same lines again change nothing";

  ASSERT_TRUE(plan.SetLine(15, ChannelPlan{MODE_CW, 2900, -40, false}));
  EXPECT_EQ(plan.Line(15)->levelDb, -30.0);
  EXPECT_TRUE(plan.Unsaved());
  // An empty value takes channel 2's line out of the plan; the write below then takes it out of
  // the file, which leaves the PSK250 line first.
  ASSERT_TRUE(plan.SetLine(1, std::nullopt));
  QString why;
  ASSERT_TRUE(plan.WriteFile(dir.Path(), why)) << why.toStdString();
  EXPECT_FALSE(plan.Unsaved());
  EXPECT_TRUE(dir.Read().endsWith("\n16 CW 2900 -30 off\n")) << dir.Read().toStdString();
  EXPECT_TRUE(dir.Read().startsWith("3 PSK250 1300\n")) << "the skipped line is the operator's to mend";
  EXPECT_EQ(ParseChannelPlan(dir.Read()).count, 1);

  // A fault the operator had mended comes back: told again.
  dir.Write("3 PSK250 1300\n");
  EXPECT_EQ(plan.ReadFile(dir.Path()).size(), 1);
  EXPECT_EQ(plan.LineCount(), 0);

  // Reading drops edits not saved.
  ASSERT_TRUE(plan.SetLine(0, ChannelPlan{MODE_QPSK, 900, 0, false}));
  // The file is the same as at the last read, so this read must drop the edit even though it finds
  // nothing new on disk.
  plan.ReadFile(dir.Path());
  EXPECT_FALSE(plan.Line(0).has_value());
  EXPECT_FALSE(plan.Unsaved());

  QString cannot;
  EXPECT_FALSE(plan.WriteFile(dir.dir.filePath("missing/ChannelPlan.ini"), cannot));
  EXPECT_FALSE(cannot.isEmpty());
}

// A run's configuration: the lines are absolute, every other channel keeps the rule.
TEST(ChannelPlanModelRun, TheLinesGoOverTheRulesChannelsAndTheRunIsLocked) {
  ChannelPlanModel plan;
  // Index c gets 1000 + 100 * c Hz, so index 4 is at 1400. MakeEngineConfig below is given the
  // same numbers as text, and both must agree on the channels without a line.
  plan.SetRule(1000, 100, MODE_QPSK);
  EXPECT_EQ(plan.Effective(4).frequency, 1400.0);
  EXPECT_EQ(plan.Effective(4).mode, MODE_QPSK);
  ASSERT_TRUE(plan.SetLine(4, ChannelPlan{MODE_BPSK125, 3000, -6, true}));
  OperatorSettings settings;
  settings.operatorMode = MODE_QPSK;
  EngineConfig config = MakeEngineConfig(settings, "1000", "100", "-1 Auto");
  // A copy from before ApplyTo, which changes config in place; it holds what channels without a
  // line must keep.
  const EngineConfig rule = config;
  plan.ApplyTo(config);
  for (int c = 0; c < kChannelCount; ++c) {
    SCOPED_TRACE(c);
    const ChannelPlan& got = config.channels[c];
    const ChannelPlan want = c == 4 ? ChannelPlan{MODE_BPSK125, 3000, -6, true} : rule.channels[c];
    EXPECT_EQ(got.mode, want.mode);
    EXPECT_EQ(got.frequency, want.frequency);
    EXPECT_EQ(got.levelDb, want.levelDb);
    EXPECT_EQ(got.rsid, want.rsid);
    EXPECT_EQ(plan.Effective(c).frequency, want.frequency);
  }

  plan.BeginRun(config);
  EXPECT_FALSE(plan.SetLine(4, std::nullopt)) << "locked while running";
  EXPECT_TRUE(plan.Line(4).has_value());
  // Channel 2 onto channel 3's tone: refused; next to it: a warning of that pair only.
  EXPECT_EQ(plan.CheckRunChange(1, {MODE_QPSK, 1200, 0, false}).refusal,
            "channels 2 and 3 both at 1200 Hz: two signals on one tone");
  // At 1150 Hz channel 1 is 150 Hz below and channel 3 only 50 Hz above, less than the 90 Hz the
  // warning names, so one pair is told.
  const PlanCheck close = plan.CheckRunChange(1, {MODE_BPSK63, 1150, 0, false});
  EXPECT_TRUE(close.refusal.empty());
  EXPECT_EQ(close.warnings, std::vector<std::string>{"Warning: channels 2 and 3 are 50 Hz apart, closer than the 90 Hz "
                                                     "their BPSK63 and QPSK31 signals take: they overlap"});
  plan.ChangeRunLine(1, {MODE_BPSK63, 1150, 0, false});
  // Shown() follows the change made during the run, while Effective() stays with the plan and its
  // rule.
  EXPECT_EQ(plan.Shown(1).mode, MODE_BPSK63);
  EXPECT_EQ(plan.Effective(1).mode, MODE_QPSK) << "the change lasts for the run";
  plan.EndRun();
  // With the run over its change is gone: channel 2 is back at 1000 + 1 * 100 Hz, and the removal
  // refused during the run is now taken.
  EXPECT_EQ(plan.Shown(1).frequency, 1100.0);
  EXPECT_TRUE(plan.SetLine(4, std::nullopt));
}

}  // namespace
}  // namespace tarnvik
