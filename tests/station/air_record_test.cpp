/*
 * Feeds an AirRecord with claims, which say who queued a range of entries, and with echoed
 * characters, then compares the day files it writes line by line. A character's entry number
 * decides which claim it belongs to, and a change of source ends one passage and starts the next.
 * Text is written when its line is complete, full or cut off by the end of the passage, so a test
 * ends the passage with ChannelOff or EndRun before it reads an unfinished line. Time stands still
 * except where a test advances the clock.
 */
#include "station/air_record.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "station/operator_log.h"
#include "station/station_clock.h"

namespace tarnvik {
namespace {

class AirRecordTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    // The log and the record were constructed with this path before SetUp runs, so the folder
    // appears only after them.
    ASSERT_TRUE(QDir(tmp.path()).mkdir("Log"));
  }
  // The day file's lines, one to a line of the string, so that a failure reads.
  std::string Lines(const char* name = "20230614-air.txt") const {
    QFile file(tmp.filePath(QString("Log/") + name));
    // A file that was never created reads as this marker, which no expected text matches, so it
    // cannot pass for an empty one.
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll().toStdString();
  }
  static std::string Joined(const QStringList& lines) { return (lines.join('\n') + '\n').toStdString(); }
  // Characters as the echo brings them: entry numbers from `first` on.
  void Echo(int channel, const QByteArray& text, std::uint64_t first) {
    // Byte i gets entry number first + i, so the caller's choice of first places the text inside
    // or outside a claim.
    for (qsizetype i = 0; i < text.size(); ++i)
      air.Character(channel, static_cast<std::uint8_t>(text[i]), first + static_cast<std::uint64_t>(i));
  }

  QTemporaryDir tmp;
  // Members are built in this order: the folder and the clock must exist before the log, and the
  // log before the record that reports to it.
  DrivenClock clock{QDateTime(QDate(2023, 6, 14), QTime(12, 0, 0))};
  OperatorLog log{clock, tmp.filePath("Log")};
  AirRecord air{clock, tmp.filePath("Log"), log};
};

struct AirCase {
  const char* name;
  std::function<void(AirRecordTest&, AirRecord&)> act;
  QStringList expected;
};

TEST_F(AirRecordTest, EachPassageNamesItsChannelSourceAndTextAsItWent) {
  // Entries 1..3 of a file are its codes; the text starts at 4.
  air.Claim(0, 1, 40, "schedule file Channel-1/NEWS.TXT");
  // The 25 characters take entries 4 to 28, within the claim. Line ends count in the total though
  // they are not shown: 2 + 13 + 2 + 8.
  Echo(0, "\r\nQST de N0CALL\r\nline two", 4);
  // "line two" has no line end, so it is written when the channel goes off and bears that time,
  // 12:00:05, not the time it was echoed.
  clock.Advance(5000);
  air.ChannelOff(0);
  EXPECT_EQ(Lines(), Joined({"12:00:00 Channel 1 from schedule file Channel-1/NEWS.TXT",
                                  "12:00:00 Channel 1 | ",
                                  "12:00:00 Channel 1 | QST de N0CALL",
                                  "12:00:05 Channel 1 | line two",
                                  "12:00:05 Channel 1 end, 25 characters"}));
}

TEST_F(AirRecordTest, SourcesTakeTurnsAndChannelsInterleave) {
  // A writer typing line by line is one passage; the schedule's file after it another;
  // what a Clear dropped never shows, and what nobody claimed is said to be so.
  air.Claim(1, 1, 3, "telnet 127.0.0.1 (PASSWORD.ini line 2)", true);
  // The true joins this claim to the one before it from the same source: entries 1 to 6 make one
  // passage of 6 characters.
  air.Claim(1, 4, 6, "telnet 127.0.0.1 (PASSWORD.ini line 2)", true);
  air.Claim(1, 7, 9, "web user alice");  // cleared away before it went out
  air.Claim(1, 10, 12, "schedule file Channel-2/A.TXT");
  // Without the flag, an equal source name does not join two claims.
  air.Claim(1, 13, 13, "schedule file Channel-2/A.TXT");  // the same file again: its own passage
  air.Claim(2, 1, 2, "master command $CWID=3");
  Echo(1, "ab\n", 1);
  Echo(2, "de", 1);
  Echo(1, "cd\n", 4);
  Echo(1, "xyz", 10);
  Echo(1, "w", 13);
  // Entry 40 lies past the last claim, 13, and no callback is set to name its source.
  Echo(1, "q", 40);
  // Channel 3's "de" has waited for a line end since early on, so its text comes last although its
  // passage began second.
  air.EndRun();
  EXPECT_EQ(Lines(), Joined({"12:00:00 Channel 2 from telnet 127.0.0.1 (PASSWORD.ini line 2)",
                                  "12:00:00 Channel 2 | ab",
                                  "12:00:00 Channel 3 from master command $CWID=3",
                                  "12:00:00 Channel 2 | cd",
                                  "12:00:00 Channel 2 end, 6 characters",
                                  "12:00:00 Channel 2 from schedule file Channel-2/A.TXT",
                                  "12:00:00 Channel 2 | xyz",
                                  "12:00:00 Channel 2 end, 3 characters",
                                  "12:00:00 Channel 2 from schedule file Channel-2/A.TXT",
                                  "12:00:00 Channel 2 | w",
                                  "12:00:00 Channel 2 end, 1 character",
                                  "12:00:00 Channel 2 from an unknown source",
                                  "12:00:00 Channel 2 | q",
                                  "12:00:00 Channel 2 end, 1 character",
                                  "12:00:00 Channel 3 | de",
                                  "12:00:00 Channel 3 end, 2 characters"}));
}

TEST_F(AirRecordTest, ControlBytesAreWrittenSoThatEveryLineStaysALine) {
  air.Claim(0, 1, 300, "web user bob");
  Echo(0, QByteArray("a\\b\x1b" "c\td\x7f", 8) + QByteArray(1, '\0') + "\xe9", 1);
  // The literal is split after \x1b because the hex escape would otherwise take the c as a further
  // digit, and the zero byte is added by itself because a plain C string would end at it.
  Echo(0, QByteArray(AirRecord::kLineBytes + 5, 'x'), 11);
  air.EndRun();
  // Latin-1 turns each byte into one character, so the byte e9 compares as itself and lengths
  // count bytes.
  const QStringList lines = QString::fromLatin1(Lines()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 4) << Lines();
  // Ten bytes written as twenty, then the line is full.
  EXPECT_EQ(lines[1], QString::fromLatin1("12:00:00 Channel 1 | a\\\\b\\x1bc\td\\x7f\\x00\xe9") +
                          QString(AirRecord::kLineBytes - 20, 'x'));
  // The first line had room for 180 of the 205 x's, a line being 200 bytes as written; the other
  // 25 start a new one.
  EXPECT_EQ(lines[2], "12:00:00 Channel 1 | " + QString(25, 'x'));
  // The total counts characters sent, 10 + 205, not the longer escaped form.
  EXPECT_EQ(lines[3], "12:00:00 Channel 1 end, 215 characters");
}

TEST_F(AirRecordTest, UnclaimedEntriesAskWhoQueuedThemAndTheDayNamesTheFile) {
  // Asked only about entries without a claim; an empty answer is written as an unknown source.
  air.SetUnclaimed([](int channel, std::uint64_t entry) {
    return channel == 4 && entry <= 9 ? QByteArray("--send news.txt") : QByteArray();
  });
  clock.Advance((12 * 3600 - 1) * 1000LL);  // 23:59:59
  Echo(4, "ab", 8);
  clock.Advance(2000);
  // Entry 10 is past what the callback knows, so the source changes: the first passage ends here
  // with its "ab", now after midnight, and the lone line end makes a passage of its own with an
  // empty line.
  Echo(4, "\n", 10);
  air.EndRun();
  // The line under way when the passage ends goes to the day it ends in.
  EXPECT_EQ(Lines(), Joined({"23:59:59 Channel 5 from --send news.txt"}));
  EXPECT_EQ(Lines("20230615-air.txt"), Joined({"00:00:01 Channel 5 | ab",
                                               "00:00:01 Channel 5 end, 2 characters",
                                               "00:00:01 Channel 5 from an unknown source",
                                               "00:00:01 Channel 5 | ",
                                               "00:00:01 Channel 5 end, 1 character"}));
}

TEST_F(AirRecordTest, AFileThatCannotBeWrittenIsToldOnceAndAgainWhenItCanBe) {
  std::vector<QByteArray> said;
  log.SetMirror([&](const QByteArray& line) { said.push_back(line); });
  ASSERT_TRUE(QDir(tmp.filePath("Log")).mkdir("20230614-air.txt"));  // a folder in its place
  air.Claim(0, 1, 10, "web user bob");
  // Several lines fail to be written here, yet the operator log gets a single message.
  Echo(0, "a\nb\n", 1);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_TRUE(said[0].contains("*Err Log/20230614-air.txt: ")) << said[0].toStdString();
  EXPECT_TRUE(said[0].endsWith(" - what goes on the air is not recorded until it can be written"));
  ASSERT_TRUE(QDir(tmp.filePath("Log")).rmdir("20230614-air.txt"));
  Echo(0, "c\n", 5);
  ASSERT_EQ(said.size(), 2u);
  EXPECT_TRUE(said[1].endsWith("The record of the air is written to Log/20230614-air.txt again"));
  // Lines that failed are not kept for later: the file starts with "c", without the passage's
  // opening line or the a and b before it.
  EXPECT_EQ(Lines(), Joined({"12:00:00 Channel 1 | c"}));
}

}  // namespace
}  // namespace tarnvik
