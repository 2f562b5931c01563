#include "station/master_script.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace tarnvik {
namespace {

// The lines the cursor hands out, one Advance after each, until the script is done.
QStringList RunThrough(MasterScript& script) {
  QStringList ran;
  while (script.HasNext() && ran.size() < 100) {
    ran << script.Next();
    script.Advance();
  }
  return ran;
}

TEST(MasterScript, ARunGoesOverTheLinesAndLeavesThemAsTheyWere) {
  MasterScript script;
  const QStringList lines = {"// bulletins", "$Start=1 // news", "", "$Wait=20", "$Wrap=1"};
  script.Load(lines);
  EXPECT_EQ(RunThrough(script),
            (QStringList{MasterScript::kWaitLine, "// bulletins", "$Start=1 // news", "$Wait=20", "$Wrap=1"}))
      << "blank lines are passed over, comments read";
  EXPECT_FALSE(script.HasNext());
  EXPECT_EQ(script.Lines(), lines);
  script.Restart();
  EXPECT_EQ(script.Next(), MasterScript::kWaitLine);
  script.Load(lines, false);
  EXPECT_EQ(script.Next(), "// bulletins");
  script.Finish();
  EXPECT_FALSE(script.HasNext());
  EXPECT_EQ(script.Lines(), lines);
}

TEST(MasterScript, HoldsKeepTheCursorTheNewestFirst) {
  MasterScript script;
  script.Hold(100);
  script.Hold(50);
  EXPECT_TRUE(script.Held());
  EXPECT_EQ(script.HoldUntil(), 50);
  script.Release();
  EXPECT_EQ(script.HoldUntil(), 100);
  script.Release();
  EXPECT_FALSE(script.Held());
  script.Hold(7);
  script.Restart();
  EXPECT_FALSE(script.Held()) << "a new run starts without the last one's waits";
}

// Running, the view is what is still to come: the holds as the $Time lines they stand
// for, the wait for load, the lines from the cursor on; an edit names a line of it.
TEST(MasterScript, RunningTheViewShowsWhatIsToComeAndEditsNameItsLines) {
  MasterScript script;
  script.Load({"$Start=1", "$Start=2", "$Start=3"});
  EXPECT_EQ(script.View(), script.Lines()) << "stopped: the whole script";
  script.SetRunning(true);
  EXPECT_EQ(script.View(), (QStringList{MasterScript::kWaitLine, "$Start=1", "$Start=2", "$Start=3"}));
  script.Advance();
  script.Advance();
  const std::int64_t at = QDateTime(QDate(2026, 12, 18), QTime(14, 6, 9)).toSecsSinceEpoch();
  script.Hold(at);
  ASSERT_EQ(script.View(), (QStringList{"$Time=" + QString::fromLatin1(FormatDateTime(at)), "$Start=2", "$Start=3"}));
  script.Insert(2, "$Stop=1");  // before "$Start=3"
  script.Insert(-1, "$Kill");
  EXPECT_EQ(script.Lines(), (QStringList{"$Start=1", "$Start=2", "$Stop=1", "$Start=3", "$Kill"}));
  EXPECT_TRUE(script.Remove(1));  // "$Start=2", the next line to run
  EXPECT_EQ(script.Next(), "$Stop=1");
  EXPECT_TRUE(script.Remove(0));  // the hold
  EXPECT_FALSE(script.Held());
  EXPECT_FALSE(script.Remove(3));
  EXPECT_EQ(script.View(), (QStringList{"$Stop=1", "$Start=3", "$Kill"}));
  script.SetRunning(false);
  EXPECT_EQ(script.View(), (QStringList{"$Start=1", "$Stop=1", "$Start=3", "$Kill"}));
  QSignalSpy changed(&script, &MasterScript::changed);
  script.Clear();
  EXPECT_TRUE(script.Lines().isEmpty());
  EXPECT_EQ(changed.count(), 1);
}

// Save writes the script as it was read, comments and blank lines included; a line of
// 255 characters is one line, its line end no line of its own.
TEST(MasterScript, TheFileComesBackAsItWasRead) {
  QTemporaryDir dir;
  const QString path = dir.filePath(MasterScript::kFileName);
  const QByteArray text = "$Start=1 // bulletins\r\n\r\n// evening\n" + QByteArray(255, 'x') + "\n$Wait=20\n";
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  QStringList lines;
  ASSERT_TRUE(ReadMasterFile(path, lines));
  EXPECT_EQ(lines, (QStringList{"$Start=1 // bulletins", "", "// evening", QString(255, 'x'), "$Wait=20"}));
  QString why;
  ASSERT_TRUE(WriteMasterFile(path, lines, why)) << why.toStdString();
  QStringList again;
  ASSERT_TRUE(ReadMasterFile(path, again));
  EXPECT_EQ(again, lines);
  EXPECT_FALSE(ReadMasterFile(dir.filePath("none.lst"), again));
}

}  // namespace
}  // namespace tarnvik
