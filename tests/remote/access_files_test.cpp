/*
 * Writes small PASSWORD.ini and BADHOST.ini files into a temporary directory and checks what the
 * access functions answer from them. The larger sets of cases are tables of named rows, each row
 * run as a test of its own on a fresh directory through the AccessFilesDir fixture. The ban tests
 * cover the line written for an address, reading its time back, the expiry that rests on that
 * time, and the adding of lines. Times are fixed values, so no result depends on the clock.
 */
#include "remote/access_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimeZone>
#include <ostream>
#include <string>

#include "remote/telnet_codes.h"

namespace tarnvik {
namespace {

// The functions work on the files of a station's directory: each test gets a fresh one.
class AccessFilesDir : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test works on a directory that
  // could not be made.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  // Replaces whatever the file held, since WriteOnly truncates. The bytes reach the disk when
  // `file` is destroyed at the end of the call, so a check made after it sees them all. A failed
  // ASSERT leaves only this helper, not the test that called it.
  void WriteFile(const char* name, const QByteArray& bytes) {
    QFile file(files.Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }
  QByteArray ReadFile(const char* name) {
    QFile file(files.Path(name));
    // A missing file gives a text of its own, so that it cannot pass for an empty one in a
    // comparison.
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll();
  }

 private:
  QTemporaryDir dir_;

 protected:
  // Must stay below dir_: members are initialised in the order they are declared, and this one
  // takes its path from dir_.
  const StationFiles files{dir_.path()};
};

QDateTime Utc(int y, int mo, int d, int h, int mi, int s) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

// ---------------------------------------------------------------------------------------
// PASSWORD.ini

const QByteArray kStation =
    "; semicolon 0xFFFFFFFF\n"
    "# hash 0xFFFFFFFF\n"
    "1abc 0xFFFFFFFF\n"
    "\n"
    "lonely\n"
    "nomask   \n"
    "nomask 0x20002\n"
    "reader 1\n"
    "writer 0x10001\n"
    "writeonly 0x10000\n"
    "dup 1\n"
    "dup 2\n"
    "denyfirst 0\n"
    "denyfirst -1\n"
    "minus -1\n"
    "decimal 4294967295\n"
    "hex 0xFFFFFFFF\n"
    "wrap 0x100000001\n"
    "octal 010\n"
    "Case 0xFFFFFFFF\n"
    " \t indented\t0x2 and a remark after the mask\n"
    "trail 0x4junk\n"
    "\xC3\xA9t\xC3\xA9 0xFFFFFFFF\n"
    "crlf 0x10001\r\n"
    "blankcrlf \r\n" +
    QByteArray(255, 'a') + " 0x1\n" + QByteArray(256, 'b') + " 0x1\n";

// Two 600-character lines: in the first, "split" begins after 511 characters; the second
// has a code at each end. Only the head of a line counts: its tail is no line of its own.
const QByteArray kLongLines = QByteArray(511, 'x') + "split 0x1" + QByteArray(80, ' ') + "\n" +
                              ("head 0x1" + QByteArray(503, ' ')) +
                              ("tail 0x2" + QByteArray(81, ' ')) + "\n";

// Placeholders are read as codes (a later line with the same code is never reached) but
// never match; only the prefix makes one.
const QByteArray kPlaceholders =
    "Placeholder-sysop 0xFFFFFFFF\n"
    "placeholder 0xFFFFFFFF\n"
    "PLACEHOLDERX 0xFFFFFFFF\n"
    "Placeholder-sysop 0xFFFFFFFF\n"
    "Placehold 0x1\n"
    "myplaceholder 0x1\n";

// One password lookup. CheckPassword gets the write flag by reference, so a row gives its value
// before and after: only AUTH_OK sets it, and with any other result the rows expect it unchanged.
// Channels count from 0 here, while the names of the rows count from one.
struct PasswordCase {
  const char* name;
  bool present;
  // The bytes as they stand in the file. In the row with the byte order mark the literal is split
  // after \xBF, because the f of "first" would otherwise be read as one more hex digit.
  QByteArray file;
  QByteArray code;
  int channel;
  bool writeBefore;
  int result;
  bool writeAfter;
};

// GoogleTest finds this overload by the argument's type and prints the row's name where it would
// otherwise print the bytes of the struct.
void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.name; }

// Bits 0 to 15 of a mask open channels 0 to 15, and bits 16 to 31 add write on the same channels.
// So 0x20002 opens channel 1 with write, and 0x10000 alone opens nothing. Octal 010 is 8, bit 3,
// hence channel 3; decimal 10 would have set bit 1 and hex 10 bit 4, which the two rows after it
// rule out. 0x100000001 keeps its low 32 bits, which is 1: channel 0 without write, where a
// saturated value would have opened channel 15 too.
const PasswordCase kPasswordCases[] = {
    {"SemicolonLineIsAComment", true, kStation, ";", 0, false, AUTH_NO_MATCH, false},
    {"HashLineIsAComment", true, kStation, "#", 0, false, AUTH_NO_MATCH, false},
    {"CodeBeginningWithADigitNeverMatches", true, kStation, "1abc", 0, false, AUTH_NO_MATCH, false},
    {"CodeWithoutMaskDoesNotCount", true, kStation, "lonely", 0, false, AUTH_NO_MATCH, false},
    {"MasklessLineIsPassedOverForALaterOne", true, kStation, "nomask", 1, false, AUTH_OK, true},
    {"MaskOneGivesChannelOneReadOnly", true, kStation, "reader", 0, true, AUTH_OK, false},
    {"MaskOneDeniesChannelTwo", true, kStation, "reader", 1, true, AUTH_NOT_ALLOWED, true},
    {"DenialLeavesWriteFalseAlone", true, kStation, "reader", 1, false, AUTH_NOT_ALLOWED, false},
    {"WriteBitGivesWrite", true, kStation, "writer", 0, false, AUTH_OK, true},
    {"WriteBitWithoutAccessGivesNothing", true, kStation, "writeonly", 0, true, AUTH_NOT_ALLOWED, true},
    {"FirstDuplicateDecides", true, kStation, "dup", 0, false, AUTH_OK, false},
    {"LaterDuplicateIsIgnored", true, kStation, "dup", 1, false, AUTH_NOT_ALLOWED, false},
    {"FirstDuplicateDecidesWhenItDenies", true, kStation, "denyfirst", 5, false, AUTH_NOT_ALLOWED, false},
    {"MinusOneFirstChannel", true, kStation, "minus", 0, false, AUTH_OK, true},
    {"MinusOneLastChannel", true, kStation, "minus", 15, false, AUTH_OK, true},
    {"DecimalAllBitsLastChannel", true, kStation, "decimal", 15, false, AUTH_OK, true},
    {"HexAllBitsLastChannel", true, kStation, "hex", 15, false, AUTH_OK, true},
    {"HexAllBitsMiddleChannel", true, kStation, "hex", 7, false, AUTH_OK, true},
    {"BitsBeyond32WrapNotSaturate", true, kStation, "wrap", 0, true, AUTH_OK, false},
    {"BitsBeyond32LeaveHighChannelsClear", true, kStation, "wrap", 15, false, AUTH_NOT_ALLOWED, false},
    {"OctalTenIsChannelFour", true, kStation, "octal", 3, true, AUTH_OK, false},
    {"OctalTenIsNotDecimalTen", true, kStation, "octal", 1, false, AUTH_NOT_ALLOWED, false},
    {"OctalTenIsNotHexTen", true, kStation, "octal", 4, false, AUTH_NOT_ALLOWED, false},
    {"ExactCaseMatches", true, kStation, "Case", 9, false, AUTH_OK, true},
    {"LowerCaseDoesNotMatch", true, kStation, "case", 9, false, AUTH_NO_MATCH, false},
    {"UpperCaseDoesNotMatch", true, kStation, "CASE", 9, false, AUTH_NO_MATCH, false},
    {"PrefixOfACodeDoesNotMatch", true, kStation, "read", 0, false, AUTH_NO_MATCH, false},
    {"CodeWithMoreDoesNotMatch", true, kStation, "readerX", 0, false, AUTH_NO_MATCH, false},
    {"TypedBlankStaysPartOfTheCode", true, kStation, "reader ", 0, false, AUTH_NO_MATCH, false},
    {"EmptyCodeDoesNotMatch", true, kStation, "", 0, false, AUTH_NO_MATCH, false},
    {"LeadingBlanksAndTabsAreSkipped", true, kStation, "indented", 1, false, AUTH_OK, false},
    {"MaskEndsAtItsLastDigit", true, kStation, "trail", 2, false, AUTH_OK, false},
    {"NonAsciiFirstByteIsNoLetter", true, kStation, "\xC3\xA9t\xC3\xA9", 0, false, AUTH_NO_MATCH, false},
    {"CarriageReturnLineEnd", true, kStation, "crlf", 0, false, AUTH_OK, true},
    {"CarriageReturnIsNoMask", true, kStation, "blankcrlf", 0, false, AUTH_NO_MATCH, false},
    {"CodeOf255Counts", true, kStation, QByteArray(255, 'a'), 0, false, AUTH_OK, false},
    {"CodeOf256DoesNotCount", true, kStation, QByteArray(256, 'b'), 0, false, AUTH_NO_MATCH, false},
    {"ChannelSixteenIsBad", true, kStation, "reader", 16, true, AUTH_BAD_CHANNEL, true},
    {"ChannelMinusOneIsBad", true, kStation, "reader", -1, false, AUTH_BAD_CHANNEL, false},
    {"BadChannelBeforeTheMaskIsLooked", true, kStation, "writeonly", 16, false, AUTH_BAD_CHANNEL, false},
    {"BadChannelOnlyAtAMatch", true, kStation, "nobody", 16, false, AUTH_NO_MATCH, false},
    {"WhatFollows511IsNoLineOfItsOwn", true, kLongLines, "split", 0, false, AUTH_NO_MATCH, false},
    {"LongLineHeadCounts", true, kLongLines, "head", 0, false, AUTH_OK, false},
    {"LongLineTailIsNoLineOfItsOwn", true, kLongLines, "tail", 1, false, AUTH_NO_MATCH, false},
    {"LineAfterALongLineCounts", true, kLongLines + "after 0x1\n", "after", 0, false, AUTH_OK, false},
    {"ByteOrderMarkIsNoPartOfTheFirstCode", true, "\xEF\xBB\xBF" "first 0x10001\n", "first", 0, false, AUTH_OK, true},
    {"PlaceholderNeverMatches", true, kPlaceholders, "Placeholder-sysop", 0, true, AUTH_NO_MATCH, true},
    {"PlaceholderAloneNeverMatches", true, kPlaceholders, "placeholder", 0, false, AUTH_NO_MATCH, false},
    {"PlaceholderInCapitalsNeverMatches", true, kPlaceholders, "PLACEHOLDERX", 15, false, AUTH_NO_MATCH, false},
    {"ShorterThanThePrefixIsACode", true, kPlaceholders, "Placehold", 0, false, AUTH_OK, false},
    {"ThePrefixOnlyAtTheStart", true, kPlaceholders, "myplaceholder", 0, false, AUTH_OK, false},
    {"EmptyFile", true, "", "reader", 0, false, AUTH_NO_MATCH, false},
    {"MissingFile", false, "", "reader", 0, true, AUTH_NO_FILE, true},
};

// WithParamInterface adds only GetParam. TestWithParam would bring in a second testing::Test
// beside the one the directory fixture already has.
class AccessFilesPassword : public AccessFilesDir,
                            public testing::WithParamInterface<PasswordCase> {};

TEST_P(AccessFilesPassword, Lookup) {
  const PasswordCase& c = GetParam();
  // A row with `present` false leaves the file out altogether, which must give AUTH_NO_FILE; an
  // empty file gives AUTH_NO_MATCH.
  if (c.present) WriteFile(kPasswordFile, c.file);
  bool write = c.writeBefore;
  EXPECT_EQ(CheckPassword(files, c.code, c.channel, write), c.result);
  EXPECT_EQ(write, c.writeAfter);
}

// The row's name becomes the end of the test's name, so it must be unique in its table and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(AccessFiles, AccessFilesPassword, testing::ValuesIn(kPasswordCases),
                         [](const testing::TestParamInfo<PasswordCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(AccessFilesDir, PasswordFileIsReadAfreshAtEveryCheck) {
  bool write = false;
  WriteFile(kPasswordFile, "op 0x10001\n");
  EXPECT_EQ(CheckPassword(files, "op", 0, write), AUTH_OK);
  EXPECT_TRUE(write);
  // Mask 2 is bit 1, channel 1 alone, so channel 0 is now refused to the same code. A mask
  // remembered from the first check would still have allowed it.
  WriteFile(kPasswordFile, "op 2\n");
  EXPECT_EQ(CheckPassword(files, "op", 0, write), AUTH_NOT_ALLOWED);
  ASSERT_TRUE(QFile::remove(files.Path(kPasswordFile)));
  EXPECT_EQ(CheckPassword(files, "op", 0, write), AUTH_NO_FILE);
}

// ---------------------------------------------------------------------------------------
// BADHOST.ini

// Six pieces: the last line is 300 characters, read as 255 and the rest.
const QByteArray kBanned = "10.0.0.12   Fri Dec 18 14:05:09 2026 UST\n"
                           "operator note: 192.168.1.7 keeps probing\n"
                           "ends with 172.16.\n"
                           "0.9 starts the next line\n" +
                           QByteArray(300, '-') + "\n";

// One address check with the number of times the dispatch function must run during it. It runs
// once for each piece that is read without a match, so the count also shows how far the reading
// went.
struct BadHostCase {
  const char* name;
  bool present;
  QByteArray file;
  QByteArray address;
  bool banned;
  int dispatches;
};

void PrintTo(const BadHostCase& c, std::ostream* os) { *os << c.name; }

const BadHostCase kBadHostCases[] = {
    {"WholeAddressAtLineStart", true, kBanned, "10.0.0.12", true, 0},
    {"ShorterAddressInsideALongerOne", true, kBanned, "10.0.0.1", true, 0},
    {"AddressInFreeText", true, kBanned, "192.168.1.7", true, 1},
    {"OtherAddressIsNotBanned", true, kBanned, "10.0.0.13", false, 6},
    {"EmptyAddressIsNeverBanned", true, kBanned, "", false, 0},
    {"AddressAfter255IsInTheNextPiece", true, QByteArray(255, '-') + "10.1.1.1\n", "10.1.1.1", true, 1},
    {"AddressEndingAtCharacter255", true, QByteArray(247, '-') + "10.9.9.9\n", "10.9.9.9", true, 0},
    {"AddressCutAtCharacter255", true, QByteArray(248, '-') + "10.9.9.9\n", "10.9.9.9", false, 2},
    {"MissingFileBansNobody", false, "", "10.0.0.12", false, 0},
};

class AccessFilesBadHost : public AccessFilesDir,
                           public testing::WithParamInterface<BadHostCase> {};

TEST_P(AccessFilesBadHost, Check) {
  const BadHostCase& c = GetParam();
  if (c.present) WriteFile(kBadHostFile, c.file);
  int calls = 0;
  EXPECT_EQ(IsBadHost(files, c.address, [&calls] { ++calls; }), c.banned);
  EXPECT_EQ(calls, c.dispatches);
  EXPECT_EQ(IsBadHost(files, c.address), c.banned);  // no dispatch function given
}

INSTANTIATE_TEST_SUITE_P(AccessFiles, AccessFilesBadHost, testing::ValuesIn(kBadHostCases),
                         [](const testing::TestParamInfo<BadHostCase>& info) {
                           return std::string(info.param.name);
                         });

struct StampCase {
  QDateTime when;
  const char* line;
};

// Restores the default locale even when an assertion fails.
struct DefaultLocale {
  // `saved` is built before this body runs, and a default-constructed QLocale takes the default of
  // that moment. It therefore holds the old locale, not `l`.
  explicit DefaultLocale(const QLocale& l) { QLocale::setDefault(l); }
  ~DefaultLocale() { QLocale::setDefault(saved); }
  QLocale saved;
};

TEST(AccessFilesBadHostLine, AsctimeLayoutInEnglishWhateverTheLocale) {
  // The guard needs a name: an unnamed temporary would put the old locale back at the end of this
  // line. Under German defaults, a day or month name taken from the locale would differ from the
  // expected English one, as Dez does from Dec.
  const DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
  // The rows take in all twelve months and all seven weekdays, so one wrong name in either set
  // shows. A day below ten is padded with a blank, not a zero, and three blanks part the address
  // from the stamp.
  const StampCase cases[] = {
      {Utc(2026, 12, 18, 14, 5, 9), "10.0.0.12   Fri Dec 18 14:05:09 2026 UST\n"},
      {Utc(2026, 12, 5, 1, 2, 3), "10.0.0.12   Sat Dec  5 01:02:03 2026 UST\n"},
      {Utc(2025, 1, 6, 0, 0, 0), "10.0.0.12   Mon Jan  6 00:00:00 2025 UST\n"},
      {Utc(2024, 2, 29, 23, 59, 59), "10.0.0.12   Thu Feb 29 23:59:59 2024 UST\n"},
      {Utc(2025, 3, 4, 12, 0, 0), "10.0.0.12   Tue Mar  4 12:00:00 2025 UST\n"},
      {Utc(2025, 4, 9, 9, 9, 9), "10.0.0.12   Wed Apr  9 09:09:09 2025 UST\n"},
      {Utc(2025, 5, 1, 10, 11, 12), "10.0.0.12   Thu May  1 10:11:12 2025 UST\n"},
      {Utc(2025, 6, 14, 6, 30, 0), "10.0.0.12   Sat Jun 14 06:30:00 2025 UST\n"},
      {Utc(2025, 7, 20, 20, 17, 40), "10.0.0.12   Sun Jul 20 20:17:40 2025 UST\n"},
      {Utc(2025, 8, 31, 1, 1, 1), "10.0.0.12   Sun Aug 31 01:01:01 2025 UST\n"},
      {Utc(2025, 9, 10, 2, 2, 2), "10.0.0.12   Wed Sep 10 02:02:02 2025 UST\n"},
      {Utc(2025, 10, 23, 3, 3, 3), "10.0.0.12   Thu Oct 23 03:03:03 2025 UST\n"},
      {Utc(2025, 11, 30, 4, 4, 4), "10.0.0.12   Sun Nov 30 04:04:04 2025 UST\n"},
      // An hour ahead of UTC: the stamp falls back over the year's end.
      {QDateTime(QDate(2027, 1, 1), QTime(0, 30, 0), QTimeZone(3600)),
       "10.0.0.12   Thu Dec 31 23:30:00 2026 UST\n"},
  };
  for (const StampCase& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(BadHostLine("10.0.0.12", c.when), QByteArray(c.line));
  }
}

// The stamp the station writes reads back as the same moment, whatever the locale.
TEST(AccessFilesBadHostStamp, ReadsBackWhatBadHostLineWrites) {
  // Set for the reading as well as the writing: a parser that took its month names from the
  // default locale would not know the English ones.
  const DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
  for (const QDateTime& when : {Utc(2026, 12, 18, 14, 5, 9), Utc(2026, 12, 5, 1, 2, 3), Utc(2024, 2, 29, 23, 59, 59),
                                Utc(2025, 1, 6, 0, 0, 0)}) {
    SCOPED_TRACE(when.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(BadHostStamp(BadHostLine("10.0.0.12", when)), when);
  }
  struct Case {
    const char* piece;
    QDateTime stamp;  // invalid: none readable
  };
  // The stamp may stand anywhere in the piece, with text before and after it, but it has to be
  // complete: without the word UST, or with a day, hour or month that does not exist, none is
  // read.
  const Case cases[] = {
      {"10.0.0.12   Fri Dec 18 14:05:09 2026 UST\n", Utc(2026, 12, 18, 14, 5, 9)},
      {"note: 10.0.0.12 Sat Dec  5 01:02:03 2026 UST, twice", Utc(2026, 12, 5, 1, 2, 3)},
      {"10.0.0.12 put here by the operator\n", {}},
      {"10.0.0.12   Fri Dec 18 14:05:09 2026\n", {}},      // no zone word
      {"10.0.0.12   Fri Dec 18 14:05:09 2026 CET\n", {}},  // not the station's
      {"10.0.0.12   Mon Feb 30 10:00:00 2026 UST\n", {}},  // no such day
      {"10.0.0.12   Mon Feb  3 25:00:00 2026 UST\n", {}},  // no such hour
      {"10.0.0.12   Mon Foo  3 10:00:00 2026 UST\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.piece);
    // One comparison serves both kinds of row, because an invalid QDateTime equals another invalid
    // one.
    EXPECT_EQ(BadHostStamp(c.piece), c.stamp);
  }
}

// A ban file and the length of a ban in hours, where 0 means that no line expires. Every row is
// checked for 10.0.0.12.
struct ExpiryCase {
  const char* name;
  QByteArray file;
  int hours;
  bool banned;
};

void PrintTo(const ExpiryCase& c, std::ostream* os) { *os << c.name; }

// Checked at 2026-12-19 14:05:09 UTC, 24 hours after the station's line was written.
const QDateTime kNow = Utc(2026, 12, 19, 14, 5, 9);
// A ban ends once its age reaches the hours given. Stamped 14:05:09 the day before, it is exactly
// 24 hours old and over; stamped a second later, it is 23:59:59 old and still holds. Each line is
// judged by itself, and one that still holds is enough to ban. The weekday plays no part in the
// age: 1 December 2026 is a Tuesday, yet the line that says Mon must count as expired.
const ExpiryCase kExpiryCases[] = {
    {"ADayOldLineHasExpiredAfter24Hours", "10.0.0.12   Fri Dec 18 14:05:09 2026 UST\n", 24, false},
    {"ASecondLessIsStillABan", "10.0.0.12   Fri Dec 18 14:05:10 2026 UST\n", 24, true},
    {"ALongerBanStillHolds", "10.0.0.12   Fri Dec 18 14:05:09 2026 UST\n", 25, true},
    {"ZeroHoursIsForEver", "10.0.0.12   Sat Dec  5 14:05:09 2016 UST\n", 0, true},
    {"TheOperatorsOwnLineIsForEver", "10.0.0.12 put here by the operator in 2016\n", 1, true},
    {"AnUnreadableStampIsForEver", "10.0.0.12   Mon Feb 30 10:00:00 2026 UST\n", 1, true},
    // The clock was put back: the ban runs from its stamp, so it lasts the longer.
    {"AStampAheadOfTheClockBans", "10.0.0.12   Sun Dec 20 14:05:09 2026 UST\n", 24, true},
    {"AnExpiredLineAndALaterOneBan",
     "10.0.0.12   Mon Dec  1 00:00:00 2026 UST\n10.0.0.12   Sat Dec 19 10:00:00 2026 UST\n", 24, true},
    {"OnlyExpiredLinesBanNobody",
     "10.0.0.12   Mon Dec  1 00:00:00 2026 UST\n10.0.0.12   Tue Dec  2 00:00:00 2026 UST\n", 24, false},
};

class AccessFilesBanExpiry : public AccessFilesDir, public testing::WithParamInterface<ExpiryCase> {};

TEST_P(AccessFilesBanExpiry, Check) {
  const ExpiryCase& c = GetParam();
  WriteFile(kBadHostFile, c.file);
  EXPECT_EQ(IsBadHost(files, "10.0.0.12", BanRule{kNow, c.hours}), c.banned);
  // In a zone an hour ahead the clock shows 15:05:09 for the same moment. If clock readings were
  // compared without their zones, the ban that is a second short of 24 hours would seem an hour
  // older and end too early.
  EXPECT_EQ(IsBadHost(files, "10.0.0.12", BanRule{kNow.toTimeZone(QTimeZone(3600)), c.hours}), c.banned)
      << "the same moment in another zone";
  // This overload takes no BanRule and must ban in every row, even in those where all the lines
  // have expired.
  EXPECT_TRUE(IsBadHost(files, "10.0.0.12")) << "without a rule every line bans for ever";
  // The check only reads. An expired line is passed over, not removed, so the same file gives a
  // ban again under a longer rule.
  EXPECT_EQ(ReadFile(kBadHostFile), c.file) << "expired lines stay";
}

INSTANTIATE_TEST_SUITE_P(AccessFiles, AccessFilesBanExpiry, testing::ValuesIn(kExpiryCases),
                         [](const testing::TestParamInfo<ExpiryCase>& info) { return std::string(info.param.name); });

// The whole content is compared, so a newly made file must hold the one line and nothing before
// it.
TEST_F(AccessFilesDir, AddBadHostCreatesTheFile) {
  ASSERT_TRUE(AddBadHost(files, "10.0.0.7", Utc(2026, 12, 5, 1, 2, 3)));
  EXPECT_EQ(ReadFile(kBadHostFile), "10.0.0.7   Sat Dec  5 01:02:03 2026 UST\n");
}

// Each address is looked up again right after its line is added, so a check has to see the file as
// it is now. The final comparison shows that adding only appends: the operator's line stays first
// and the new ones follow in the order they were added.
TEST_F(AccessFilesDir, AddBadHostAppendsAndTheNextCheckFindsTheAddress) {
  WriteFile(kBadHostFile, "# kept by the operator\n");
  EXPECT_FALSE(IsBadHost(files, "10.0.0.7"));
  ASSERT_TRUE(AddBadHost(files, "10.0.0.7", Utc(2026, 12, 18, 14, 5, 9)));
  EXPECT_TRUE(IsBadHost(files, "10.0.0.7"));
  EXPECT_FALSE(IsBadHost(files, "10.0.0.8"));
  ASSERT_TRUE(AddBadHost(files, "10.0.0.8", Utc(2026, 12, 18, 14, 6, 0)));
  EXPECT_TRUE(IsBadHost(files, "10.0.0.8"));
  EXPECT_FALSE(IsBadHost(files, "10.0.0.9"));
  EXPECT_EQ(ReadFile(kBadHostFile),
            "# kept by the operator\n"
            "10.0.0.7   Fri Dec 18 14:05:09 2026 UST\n"
            "10.0.0.8   Fri Dec 18 14:06:00 2026 UST\n");
}

TEST_F(AccessFilesDir, AddBadHostReportsAFileThatCannotBeWritten) {
  // A directory in the file's place cannot be opened for appending, even by root.
  ASSERT_TRUE(QDir().mkdir(files.Path(kBadHostFile)));
  // The failure has to come back as false, so that a caller can tell that the address was not put
  // on the list.
  EXPECT_FALSE(AddBadHost(files, "10.0.0.7", Utc(2026, 12, 18, 14, 5, 9)));
}

}  // namespace
}  // namespace tarnvik
