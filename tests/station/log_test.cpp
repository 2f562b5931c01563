/*
 * Drives OperatorLog on a clock that moves only when told to and compares three outputs of each
 * line: the day's file, the list from Recent and the bytes given to the mirror. The fixture starts
 * two seconds before midnight, so stamps and file names are exact and a day's change takes one
 * short step. Failures are provoked with a directory that is missing or removed and with a full
 * device; showing and mirroring must go on through both.
 */
#include "station/operator_log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

#include "station/station_clock.h"

namespace tarnvik {
namespace {

// The marker tells a file that is not there from an empty one.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll();
}

// The order of the members matters: log is built from tmp and clock, so both must be declared
// before it.
class OperatorLogTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    // The log already exists as a member by now; its directory only has to be there before the
    // first line.
    ASSERT_TRUE(QDir(tmp.path()).mkdir("Log"));
    log.SetMirror([this](const QByteArray& line) { mirrored.push_back(line); });
  }
  QString LogFile(const char* name) const { return tmp.filePath(QString("Log/") + name); }

  QTemporaryDir tmp;
  DrivenClock clock{QDateTime(QDate(2023, 6, 14), QTime(23, 59, 58))};
  OperatorLog log{clock, tmp.filePath("Log")};
  std::vector<QByteArray> mirrored;
};

TEST_F(OperatorLogTest, LinesAppendToTheDaysFileAndTheFirstAfterMidnightStartsANewOne) {
  {
    // The inner scope closes this file, which flushes its text to disk before the log appends to
    // it.
    QFile earlier(LogFile("20230614.log"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier\n");
  }
  log.WriteLog("hello");
  // 23:59:58 plus 1.5 s is 23:59:59.5, stamped 23:59:59 with the fraction dropped; 0.6 s more
  // gives 00:00:00.1 on the next day.
  clock.Advance(1500);
  log.WriteLog("second");
  clock.Advance(600);
  log.WriteLog("after midnight");

  EXPECT_EQ(ReadFile(LogFile("20230614.log")),
            "earlier\n23:59:58 > hello\n23:59:59 > second\n");
  EXPECT_EQ(ReadFile(LogFile("20230615.log")), "00:00:00 > after midnight\n");
  const QStringList shown = {"23:59:58 > hello", "23:59:59 > second",
                             "00:00:00 > after midnight"};
  EXPECT_EQ(log.Recent(), shown);
  EXPECT_EQ(mirrored, (std::vector<QByteArray>{"23:59:58 > hello", "23:59:59 > second",
                                               "00:00:00 > after midnight"}));
}

// Without its directory the log still shows and mirrors every line (a headless
// station's journal keeps them), says once that the file is missing, and creates nothing.
TEST_F(OperatorLogTest, AMissingDirectoryIsSaidOnceEveryLineStillShownAndNothingCreated) {
  const QString missing = tmp.filePath("Missing");
  OperatorLog elsewhere(clock, missing);
  elsewhere.SetMirror([this](const QByteArray& line) { mirrored.push_back(line); });
  EXPECT_FALSE(elsewhere.FileFailed());

  elsewhere.WriteLog("lost");
  elsewhere.WriteLog("and again");

  // The failure text comes ahead of the line that met it, and the second line brings no other.
  const QStringList shown{OperatorLog::kCannotOpenText, "23:59:58 > lost", "23:59:58 > and again"};
  EXPECT_EQ(elsewhere.Recent(), shown);
  EXPECT_FALSE(QFileInfo::exists(missing));
  EXPECT_TRUE(QDir(tmp.filePath("Log")).isEmpty());
  EXPECT_EQ(mirrored, (std::vector<QByteArray>{OperatorLog::kCannotOpenText, "23:59:58 > lost", "23:59:58 > and again"}));
  EXPECT_TRUE(elsewhere.FileFailed());

  // Once a line reaches its file again, a new failure is said again.
  ASSERT_TRUE(QDir().mkdir(missing));
  elsewhere.WriteLog("kept");
  // The directory goes away between two lines, after one was written there.
  ASSERT_TRUE(QDir(missing).removeRecursively());
  elsewhere.WriteLog("lost again");
  // Skips the three entries compared above.
  EXPECT_EQ(elsewhere.Recent().mid(3), (QStringList{"23:59:58 > kept", OperatorLog::kCannotOpenText, "23:59:58 > lost again"}));
  EXPECT_TRUE(elsewhere.FileFailed()) << "it happened in this run";
  EXPECT_FALSE(log.FileFailed());
}

TEST_F(OperatorLogTest, TextsLongerThan243BytesAreCut) {
  struct Case {
    int length;
    int kept;
  };
  // The cut lies between 243 and 244: a stamp of 11 bytes, 243 of text and the line end make 255.
  const Case cases[] = {{0, 0}, {1, 1}, {242, 242}, {243, 243}, {244, 243}, {300, 243}};
  QByteArray expectedFile;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    QByteArray text;
    for (int i = 0; i < c.length; ++i) text.append(char('a' + i % 26));
    log.WriteLog(text);
    const QByteArray line = "23:59:58 > " + text.left(c.kept);
    // The clock stands still, so all six lines gather in one day's file.
    expectedFile += line + '\n';
    EXPECT_EQ(log.Recent().last(), QString::fromLatin1(line));
    EXPECT_EQ(log.Recent().last().size(), 11 + c.kept);
    EXPECT_EQ(mirrored.back(), line);
  }
  const QByteArray file = ReadFile(LogFile("20230614.log"));
  EXPECT_EQ(file, expectedFile);
  const QList<QByteArray> lines = file.split('\n');  // the last is empty
  // Splitting after the final line end leaves an empty last piece, so the 300-byte case is the one
  // before it.
  EXPECT_EQ(lines.at(lines.size() - 2).size() + 1, 255);  // with its line end
}

TEST_F(OperatorLogTest, EveryByteReachesTheFileAsIsAndShowsAsOneCharacter) {
  // The length is given because the text holds a NUL. With the 128 bytes added below it comes to
  // 134, under the cut at 243.
  QByteArray text("A\0B\x01\t\r", 6);
  for (int b = 0x80; b <= 0xFF; ++b) text.append(char(b));
  log.WriteLog(text);

  EXPECT_EQ(ReadFile(LogFile("20230614.log")), "23:59:58 > " + text + '\n');
  ASSERT_EQ(mirrored.size(), 1u);
  EXPECT_EQ(mirrored[0], "23:59:58 > " + text);
  const QString shown = log.Recent().value(0);
  ASSERT_EQ(shown.size(), 11 + text.size());
  // Plain char may be signed; without the cast byte 0x80 would compare as -128 instead of 128.
  for (int k = 0; k < text.size(); ++k)
    EXPECT_EQ(shown.at(11 + k).unicode(), static_cast<uchar>(text[k])) << "byte " << k;
}

TEST_F(OperatorLogTest, ALineThatCannotBeWrittenIsStillShown) {
  if (!QFileInfo::exists("/dev/full")) GTEST_SKIP() << "no full device";
  // Opening /dev/full works and writing to it fails with "No space left on device", so this
  // reaches the write error, not the open error of a missing directory.
  ASSERT_TRUE(QFile::link("/dev/full", LogFile("20230614.log")));
  log.WriteLog("lost on disk");
  log.WriteLog("lost as well");
  const QByteArray failure =
      "23:59:58 > *Err cannot write the log file Log/20230614.log: No space left on device - the log is not kept on disk";
  EXPECT_EQ(log.Recent(), (QStringList{failure, "23:59:58 > lost on disk", "23:59:58 > lost as well"}));
  EXPECT_EQ(mirrored, (std::vector<QByteArray>{failure, "23:59:58 > lost on disk", "23:59:58 > lost as well"}));
  EXPECT_TRUE(log.FileFailed());
}

// A station runs for months: its status list keeps the newest lines, the day's file
// every one.
TEST_F(OperatorLogTest, TheStatusListKeepsTheNewestLinesAndTheFileEveryLine) {
  constexpr int kMost = OperatorLog::kShownLines + OperatorLog::kDropLines;
  // Enough lines to pass the list's upper bound several times over.
  constexpr int kLines = 3 * kMost + 7;
  int largest = 0;
  for (int i = 0; i < kLines; ++i) {
    log.WriteLog("line " + QByteArray::number(i));
    // Looked at after each line, since the size falls again whenever old lines are dropped.
    largest = std::max(largest, static_cast<int>(log.Recent().size()));
  }
  EXPECT_EQ(largest, kMost);
  const QStringList& shown = log.Recent();
  ASSERT_GE(shown.size(), OperatorLog::kShownLines);
  for (int k = 0; k < shown.size(); ++k) {
    // The last entry must be line kLines - 1; counting back from it proves that the list has no
    // gap and no line twice.
    const int line = kLines - static_cast<int>(shown.size()) + k;
    ASSERT_EQ(shown[k], QString("23:59:58 > line %1").arg(line));
  }
  EXPECT_EQ(ReadFile(LogFile("20230614.log")).count('\n'), kLines);
  EXPECT_EQ(static_cast<int>(mirrored.size()), kLines);
}

}  // namespace
}  // namespace tarnvik
