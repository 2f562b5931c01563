// The codes a station made from the example gets, and the warnings about codes that
// anyone may know: real files in a temp station directory, the example as it ships.
#include "remote/fresh_codes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <cctype>

#include "remote/access_files.h"
#include "remote/published_codes.h"
#include "remote/telnet_codes.h"

namespace tarnvik {
namespace {

// A file that can't be opened reads as "<missing>", so a comparison fails with that word in its
// output instead of passing for an empty file.
QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// gtest's ASSERT macros need a function returning void and leave only this helper: after a failed
// write the calling test runs on, already marked as failed.
void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// Pieces that ReadCodeLine refuses are skipped, so an index into the result counts code lines, not
// lines of the file.
QList<CodeLine> CodeLines(const QByteArray& text) {
  QList<CodeLine> lines;
  CodeLine line;
  for (const QByteArray& piece : PasswordPieces(text))
    if (ReadCodeLine(piece, line)) lines << line;
  return lines;
}

const QString kExample = TARNVIK_EXAMPLE_STATION "/PASSWORD.ini";

TEST(FreshCode, SixteenLettersAndDigitsFromALetterWithoutLookAlikes) {
  QSet<QByteArray> seen;
  // One code could miss a forbidden character by luck, so many are drawn.
  for (int i = 0; i < 2000; ++i) {
    const QByteArray code = FreshCode();
    ASSERT_EQ(code.size(), kFreshCodeLength);
    // The cast matters: the cctype functions are undefined for negative values, which a plain char
    // may hold.
    EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(code[0]))) << code.constData();
    for (const char c : code) {
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << code.constData();
      EXPECT_FALSE(QByteArray("0O1Il").contains(c)) << code.constData();
    }
    seen.insert(code);
  }
  // A set drops duplicates, so the full count means that no two draws were alike.
  EXPECT_EQ(seen.size(), 2000);
}

TEST(FreshCodes, EveryCodeIsReplacedAndEverythingElseKept) {
  struct Case {
    const char* what;
    QByteArray text, expected;
  };
  // A made code has 16 characters. "Placeholder-writer" and its 5 blanks take 23 columns, so the
  // new code gets 7 blanks and the mask stays at column 23. "Short " takes only 6, so there one
  // blank is left and the mask moves right. In the first case nothing is a code line: "1digit"
  // starts with a digit and "lonely" has no mask. The last case ends without a line end, and none
  // is added.
  const Case cases[] = {
      {"comments and blank lines as they were", "; a comment 0x1\n# another\n\n1digit 0x3\nlonely\n",
       "; a comment 0x1\n# another\n\n1digit 0x3\nlonely\n"},
      {"the mask keeps its column", "Short 0x1   read\nPlaceholder-writer     0x30003  write\n",
       "NEW-CODE-0000001 0x1   read\nNEW-CODE-0000002       0x30003  write\n"},
      {"a gap with a tab stays", "Code\t0x1 one\n", "NEW-CODE-0000001\t0x1 one\n"},
      {"indent and CR LF line ends stay", "  \tcode 0xFFFFFFFF all\r\nlast 1", "  \tNEW-CODE-0000001 0xFFFFFFFF all\r\nNEW-CODE-0000002 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int n = 0;
    QList<QByteArray> lines;
    // A counting maker stands in for the random one, so the expected text can be exact; n goes up
    // before use, and the first code ends in 1.
    const QByteArray changed =
        WithFreshCodes(c.text, [&] { return QByteArray("NEW-CODE-") + QByteArray::number(++n).rightJustified(7, '0'); }, lines);
    EXPECT_EQ(changed, c.expected);
    // n is the number of codes asked for, so there is one reported line for each code replaced,
    // and none where no code was found.
    EXPECT_EQ(lines.size(), n);
    for (const QByteArray& line : lines) EXPECT_TRUE(line.contains("NEW-CODE-")) << line.constData();
  }
}

// The example ships with placeholders only, and they never log in, however typed.
TEST(FreshCodes, TheExampleHoldsPlaceholdersThatNoCodeTypedMatches) {
  const QByteArray example = Read(kExample);
  const QList<CodeLine> lines = CodeLines(example);
  // A fixed count, since with no code lines the loop below would pass without checking anything.
  ASSERT_EQ(lines.size(), 3);
  QTemporaryDir dir;
  Write(dir.filePath(kPasswordFile), example);
  const StationFiles files(dir.path());
  for (const CodeLine& line : lines) {
    SCOPED_TRACE(line.code.constData());
    EXPECT_TRUE(IsPlaceholderCode(line.code));
    for (const QByteArray& typed : {line.code, line.code.toLower(), line.code.toUpper(), line.code + " "}) {
      for (const int channel : {0, 1, 15}) {
        bool write = false;
        // AUTH_NO_MATCH, not AUTH_NOT_ALLOWED: the code itself is unknown, which differs from a
        // known code lacking the right to this channel.
        EXPECT_EQ(CheckPassword(files, typed, channel, write), AUTH_NO_MATCH) << typed.constData();
        EXPECT_FALSE(write);
      }
    }
  }
}

TEST(FreshCodes, AStationMadeFromTheExampleGetsDistinctCodesWithTheSameMasksAndComments) {
  QTemporaryDir dir;
  const QByteArray example = Read(kExample);
  Write(dir.filePath(kPasswordFile), example);
  const StationFiles files(dir.path());
  const FreshCodes fresh = GiveFreshCodes(files);
  ASSERT_TRUE(fresh.ok) << fresh.lines.join('\n').constData();

  const QByteArray changed = Read(dir.filePath(kPasswordFile));
  const QList<CodeLine> before = CodeLines(example), after = CodeLines(changed);
  // The loop below uses one index for both lists, so a differing count has to stop the test here.
  ASSERT_EQ(after.size(), before.size());
  QSet<QByteArray> codes;
  for (qsizetype i = 0; i < after.size(); ++i) {
    SCOPED_TRACE(after[i].code.constData());
    EXPECT_GE(after[i].code.size(), 12);
    EXPECT_FALSE(IsPlaceholderCode(after[i].code));
    EXPECT_FALSE(IsPublishedCode(after[i].code));
    EXPECT_EQ(after[i].mask, before[i].mask);
    // This holds only while the example's gaps leave room for a fresh code; behind a narrow gap
    // the mask would move right.
    EXPECT_EQ(after[i].maskStart, before[i].maskStart) << "the mask in its column";
    codes.insert(after[i].code);
  }
  EXPECT_EQ(codes.size(), after.size()) << "every code its own";
  // Line by line, everything but the codes (and the blanks that keep the masks in their
  // column) is the example's.
  const QList<QByteArray> was = PasswordPieces(example), is = PasswordPieces(changed);
  ASSERT_EQ(is.size(), was.size());
  for (qsizetype i = 0; i < is.size(); ++i) {
    CodeLine a, b;
    if (!ReadCodeLine(was[i], a)) {
      // Comments, blank lines and whatever else isn't a code line must match whole, line end
      // included.
      EXPECT_EQ(is[i].toStdString(), was[i].toStdString());
      continue;
    }
    ASSERT_TRUE(ReadCodeLine(is[i], b));
    // Each side is cut at its own mask, which leaves out the code and the blanks before it and
    // compares the rest of the line.
    EXPECT_EQ(is[i].mid(b.maskStart).toStdString(), was[i].mid(a.maskStart).toStdString());
  }
  // Qt reports the owner's rights and the current user's separately, hence both pairs; the
  // comparison is exact, so a right for group or others fails it.
  EXPECT_EQ(QFile::permissions(dir.filePath(kPasswordFile)),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser)
      << "for the operator alone";

  // Said once, with the file's path, each code with its mask and comment.
  ASSERT_EQ(fresh.lines.size(), 1 + after.size());
  EXPECT_EQ(fresh.lines[0], "Fresh telnet codes for this station in " + dir.filePath(kPasswordFile).toLocal8Bit() +
                                " (shown this once):");
  // The log line names the file and holds no code.
  EXPECT_EQ(fresh.logLine, "Fresh telnet codes for this station in " + dir.filePath(kPasswordFile).toLocal8Bit() +
                               " (shown once on stdout, not kept in the log)");
  for (const CodeLine& code : after) EXPECT_FALSE(fresh.logLine.contains(code.code));
  for (qsizetype i = 0; i < after.size(); ++i) {
    EXPECT_TRUE(fresh.lines[1 + i].startsWith("  " + after[i].code + " ")) << fresh.lines[1 + i].constData();
    // The blanks on both sides keep a mask such as 0x3 from being found inside 0x30003.
    EXPECT_TRUE(fresh.lines[1 + i].contains(" " + before[i].mask + " ")) << fresh.lines[1 + i].constData();
  }

  // The new codes log in with the example's rights.
  bool write = false;
  // `files` was made before the codes were replaced, yet it must check against the new ones now on
  // disk.
  EXPECT_EQ(CheckPassword(files, after[0].code, 0, write), AUTH_OK);
  EXPECT_FALSE(write);
  EXPECT_EQ(CheckPassword(files, after[0].code, 1, write), AUTH_NOT_ALLOWED);
  EXPECT_EQ(CheckPassword(files, after[1].code, 1, write), AUTH_OK);
  EXPECT_TRUE(write);
  EXPECT_EQ(CheckPassword(files, after[2].code, 15, write), AUTH_OK);
  EXPECT_TRUE(write);
  EXPECT_TRUE(PublishedCodeWarnings(files).isEmpty());

  // A second station from the same example gets other codes.
  QTemporaryDir other;
  Write(other.filePath(kPasswordFile), example);
  ASSERT_TRUE(GiveFreshCodes(StationFiles(other.path())).ok);
  for (const CodeLine& line : CodeLines(Read(other.filePath(kPasswordFile)))) EXPECT_FALSE(codes.contains(line.code));
}

// Having nothing to replace counts as success, and no password file is created on the way.
TEST(FreshCodes, AStationWithoutAccessFileGetsNone) {
  QTemporaryDir dir;
  const FreshCodes fresh = GiveFreshCodes(StationFiles(dir.path()));
  EXPECT_TRUE(fresh.ok);
  EXPECT_TRUE(fresh.lines.isEmpty());
  EXPECT_FALSE(QFile::exists(dir.filePath(kPasswordFile)));
}

TEST(PublishedCodes, RunIsWarnedOfCodesAnyoneMayKnow) {
  struct Case {
    const char* what;
    QByteArray file;
    QList<QByteArray> warnings;
  };
  const QByteArray published =
      "Warning: PASSWORD.ini %1: codes published with the example station - anyone who has read them may log in; "
      "give them codes of your own";
  const QByteArray placeholders =
      "Warning: PASSWORD.ini %1: the example's placeholders, with which nobody can log in; give them codes of your own";
  // The text is taken by value because replace() changes it in place; both templates keep their %1
  // for the next case.
  auto with = [](QByteArray text, const char* lines) { return text.replace("%1", lines); };
  const Case cases[] = {
      {"codes of its own", "; Sysop 0xFFFFFFFF\nMine7Code 0x1\nsysop 0x1\nSysopX 0x1\n", {}},
      {"the example as it was", "; codes\nMonitor1    0x1\nWriter12 0x30003\nSysop\t0xFFFFFFFF  all\n",
       {with(published, "lines 2, 3, 4")}},
      {"one of them", "Mine 0x1\r\nSysop 0xFFFFFFFF\r\n", {with(published, "line 2")}},
      {"a code without its mask is none", "Sysop\n", {}},
      {"the example as it is", Read(kExample), {with(placeholders, "lines 6, 7, 8")}},
      {"both", "PLACEHOLDER 0x1\nWriter12 0x3\n", {with(published, "line 2"), with(placeholders, "line 1")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    Write(dir.filePath(kPasswordFile), c.file);
    EXPECT_EQ(PublishedCodeWarnings(StationFiles(dir.path())), c.warnings);
  }
  // A station without a password file has no codes to warn about, and the missing file itself
  // raises no warning.
  QTemporaryDir none;
  EXPECT_TRUE(PublishedCodeWarnings(StationFiles(none.path())).isEmpty());
}

}  // namespace
}  // namespace tarnvik
