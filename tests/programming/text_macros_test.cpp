/*
 * Checks how caret macros in outgoing text become dates, times, bells and the call sign.
 * ExpandMacro works from a letter, a moment and an optional call sign; TextMacros applies it to
 * text arriving character by character and keeps an escape flag between calls. Local results
 * depend on the process's TZ, so tests with fixed local times hold a ScopedTimeZone while they
 * expand.
 */
#include "programming/text_macros.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "programming_fixture.h"

namespace tarnvik {
namespace {

using testkit::ScopedTimeZone;

// A POSIX TZ string cannot name a zone with blanks, with no letters or with bytes over
// 127; a zone file can. One type, no transitions: a fixed offset.
QByteArray ZoneFile(qint32 offsetSeconds, const QByteArray& abbreviation) {
  QByteArray file("TZif");
  file.append(16, '\0');  // version 1, reserved
  // The high byte goes first: 3600, which is 0x0E10, becomes 00 00 0E 10.
  auto bigEndian = [&file](quint32 v) {
    for (int shift = 24; shift >= 0; shift -= 8) file.append(static_cast<char>(v >> shift));
  };
  // isut, isstd, leap, transition, type and abbreviation byte counts
  for (quint32 count : {0u, 0u, 0u, 0u, 1u, static_cast<quint32>(abbreviation.size() + 1)}) bigEndian(count);
  // The cast keeps the two's complement bits, so -28800, eight hours west, is written as FF FF 8F
  // 80.
  bigEndian(static_cast<quint32>(offsetSeconds));
  file.append('\0');  // not daylight saving
  file.append('\0');  // abbreviation index
  file.append(abbreviation);
  // This terminator is the + 1 in the byte count above: 16 characters of Central European count as
  // 17.
  file.append('\0');
  return file;
}

constexpr std::time_t kTuesdayAfternoon = 1204635930;  // 2008-03-04 13:05:30 UTC
constexpr std::time_t kTuesdayLate = 1204673400;       // 2008-03-04 23:30:00 UTC
constexpr std::time_t kSummer = 1216029600;            // 2008-07-14 10:00:00 UTC

// POSIX offsets count westwards, so CET-1 is one hour ahead of UTC and PST8 eight hours behind.
constexpr const char* kCet = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* kPacific = "PST8PDT,M3.2.0,M11.1.0";

struct ZoneFileCase {
  const char* name;
  qint32 offset;
  QByteArray abbreviation;
};

const ZoneFileCase kZoneFiles[] = {
    {"two", 3600, "Central European"},
    {"four", -8 * 3600, "Pacific Standard Time Zone"},
    {"blank", 2 * 3600, ""},
    {"high", 3600, "\xC9T\xC9"},
};

class TextMacroTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zones_.isValid());
    for (const auto& z : kZoneFiles) {
      // Closes at the end of each round, so the bytes are written out before a test points TZ at
      // the file.
      QFile file(zones_.filePath(z.name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(ZoneFile(z.offset, z.abbreviation));
    }
  }
  // "@name" is one of the zone files, anything else a POSIX TZ string.
  QByteArray Tz(const QByteArray& zone) const {
    // The leading colon has the C library read the rest as the path of a zone file.
    return zone.startsWith('@') ? ":" + QFile::encodeName(zones_.filePath(QString::fromLatin1(zone.mid(1))))
                                : zone;
  }

  QTemporaryDir zones_;
};

TEST_F(TextMacroTest, ExpandsEveryMacroInLocalOrUniversalTime) {
  const QByteArray bells9(9, '\a');
  struct Case {
    QByteArray zone;
    std::time_t moment;
    char c;
    QByteArray expected;
  };
  // Letters work in both cases. A name of four words gives three initials, and an empty one no
  // brackets. Digits ring that many bells, so 0 gives nothing, as do unknown characters. 0xC4 must
  // stay unknown: cut to 7 bits it would be D and give the date.
  const Case cases[] = {
      {kCet, kTuesdayAfternoon, 'D', "Tuesday, March 04, 2008"},
      {kCet, kTuesdayAfternoon, 'd', "Tuesday, March 04, 2008"},
      {kCet, kTuesdayAfternoon, 'L', "March 04, 2008"},
      {kCet, kTuesdayAfternoon, 'l', "March 04, 2008"},
      {kCet, kTuesdayAfternoon, 'W', "Tuesday"},
      {kCet, kTuesdayAfternoon, 'T', "14:05(CET)"},
      {kCet, kTuesdayAfternoon, 'U', "13:05(UTC)"},
      // Local time is already the next day, universal time is not.
      {kCet, kTuesdayLate, 'd', "Wednesday, March 05, 2008"},
      {kCet, kTuesdayLate, 'w', "Wednesday"},
      {kCet, kTuesdayLate, 't', "00:30(CET)"},
      {kCet, kTuesdayLate, 'u', "23:30(UTC)"},
      {kCet, kSummer, 'T', "12:00(CEST)"},
      {kCet, kSummer, 'D', "Monday, July 14, 2008"},
      {kPacific, kTuesdayAfternoon, 'T', "05:05(PST)"},
      {kPacific, kTuesdayLate, 'L', "March 04, 2008"},
      {"UTC0", kTuesdayAfternoon, 'T', "13:05(UTC)"},
      {"@two", kTuesdayAfternoon, 'T', "14:05(CE)"},
      {"@four", kTuesdayAfternoon, 't', "05:05(PST)"},
      {"@blank", kTuesdayAfternoon, 'T', "15:05"},
      {"@high", kTuesdayAfternoon, 'T', "14:05(ITI)"},  // 0xC9 & 127 is 'I'
      {kCet, kTuesdayAfternoon, '1', "\a"},
      {kCet, kTuesdayAfternoon, '5', "\a\a\a\a\a"},
      {kCet, kTuesdayAfternoon, '9', bells9},
      {kCet, kTuesdayAfternoon, '0', ""},
      {kCet, kTuesdayAfternoon, 'x', ""},
      {kCet, kTuesdayAfternoon, '^', ""},
      {kCet, kTuesdayAfternoon, '\xC4', ""},  // 'D' | 128
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.zone + " ^" + c.c).constData());
    const ScopedTimeZone tz(Tz(c.zone));
    EXPECT_EQ(ExpandMacro(c.c, c.moment), c.expected);
  }
}

TEST_F(TextMacroTest, UniversalTimeIsAlwaysTenCharacters) {
  for (const char* zone : {kCet, kPacific, "@four", "@blank"}) {
    const ScopedTimeZone tz(Tz(zone));
    for (std::time_t m : {kTuesdayAfternoon, kTuesdayLate, kSummer, std::time_t{0}}) {
      // Five characters of time and five of (UTC), whatever the local zone is called; moment 0
      // gives 00:00(UTC).
      const QByteArray u = ExpandMacro('U', m);
      EXPECT_EQ(u.size(), 10) << u.constData();
      EXPECT_TRUE(u.endsWith("(UTC)")) << u.constData();
    }
  }
}

TEST_F(TextMacroTest, ZoneNamesBecomeOneWordOrInitials) {
  struct Case {
    const char* zone;
    QByteArray expected;
  };
  // One word is kept whole; several give at most three initials, so W. Europe Standard Time yields
  // WES. A run of blanks separates once, and a null, empty or blank name leaves the time bare.
  const Case cases[] = {
      {nullptr, "14:05"},
      {"", "14:05"},
      {"  ", "14:05"},
      {"CET", "14:05(CET)"},
      {"Central European", "14:05(CE)"},
      {" Central   European ", "14:05(CE)"},
      {"Pacific Standard Time", "14:05(PST)"},
      {"W. Europe Standard Time", "14:05(WES)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatZone("14:05", c.zone), c.expected) << (c.zone ? c.zone : "null");
  }
}

std::vector<int> Entries(const QByteArray& bytes) {
  std::vector<int> entries;
  // char may be signed; without the cast 0xE9 would be expected as -23 instead of 233.
  for (char b : bytes) entries.push_back(static_cast<unsigned char>(b));
  return entries;
}

TEST_F(TextMacroTest, TextCharQueuesExpansionsAndNeverACaret) {
  testkit::ProgrammingRig rig;
  const std::time_t now = rig.clock.Now().toSecsSinceEpoch();
  auto macro = [now](char c) { return ExpandMacro(c, now); };
  struct Case {
    QByteArray text;
    QByteArray expected;
  };
  // An escaped character without an expansion goes out itself, so ^0 sends 0. A second caret
  // leaves the escape pending, so ^^W still gives the weekday.
  const Case cases[] = {
      {"a^5b", "a\a\a\a\a\ab"},
      {"^0^x^ ", "0x "},
      {"^^W", macro('W')},
      {"^T^U^D^L^w", macro('T') + macro('U') + macro('D') + macro('L') + macro('W')},
      {"\xE9^\xE9", "\xE9\xE9"},  // only macro expansions are cut to 7 bits
      {"^^", ""},
      {"x^", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.constData());
    // A new object for each text, since a caret left pending by one would carry over into the
    // next.
    TextMacros macros(rig.clock);
    for (char b : c.text) macros.TextChar(rig.channels[0], static_cast<std::uint8_t>(b));
    EXPECT_EQ(rig.Take(0), Entries(c.expected));
    EXPECT_EQ(macros.Escaped(), c.text.endsWith('^'));
  }
}

// ^C is the call sign as the station has it at the moment of expansion; without one it
// is no macro, as before, and the C goes out as it is.
TEST_F(TextMacroTest, TheCallsignMacroTakesTheCallsignOfTheMoment) {
  struct Direct {
    char c;
    QByteArray callsign, expected;
  };
  // The call sign is cut to 7 bits like a zone name: 0xC4 becomes D, giving DL1.
  const Direct direct[] = {
      {'C', "DL1ABC", "DL1ABC"}, {'c', "DL1ABC", "DL1ABC"}, {'C', "", ""}, {'C', "\xC4L1", "DL1"},
  };
  for (const auto& d : direct) {
    EXPECT_EQ(ExpandMacro(d.c, kTuesdayAfternoon, d.callsign), d.expected) << d.c << ' ' << d.callsign.constData();
  }

  testkit::ProgrammingRig rig;
  std::string callsign = "N0CALL";
  struct Typed {
    QByteArray text;
    const char* callsignNow;
    QByteArray expected;
  };
  const Typed typed[] = {
      {"QST de ^C k", "N0CALL", "QST de N0CALL k"},
      {"de ^c", "DL1ABC/P", "de DL1ABC/P"},  // changed since the last text: the new one
      {"^C^C", "G4XYZ", "G4XYZG4XYZ"},
      {"^^C", "G4XYZ", "G4XYZ"},
  };
  // The lambda captures by reference and is asked at expansion, so the assignments in the loop
  // take effect without a new object.
  TextMacros macros(rig.clock, [&callsign] { return callsign; });
  for (const auto& t : typed) {
    SCOPED_TRACE(t.text.constData());
    callsign = t.callsignNow;
    for (char b : t.text) macros.TextChar(rig.channels[0], static_cast<std::uint8_t>(b));
    EXPECT_EQ(rig.Take(0), Entries(t.expected));
    // Expanding a whole text in one call must agree with feeding it character by character.
    EXPECT_EQ(macros.Expand(t.text), t.expected);
  }
  TextMacros without(rig.clock);
  EXPECT_EQ(without.Expand("de ^C"), "de C");
}

TEST_F(TextMacroTest, TextCharSendsSevenBitsOfAnyZoneName) {
  const ScopedTimeZone tz(Tz("@high"));
  testkit::ProgrammingRig rig;
  TextMacros macros(rig.clock);
  macros.TextChar(rig.channels[0], '^');
  macros.TextChar(rig.channels[0], 'T');
  const std::vector<int> queued = rig.Take(0);
  EXPECT_EQ(queued, Entries("14:05(ITI)"));
}

TEST_F(TextMacroTest, OneEscapeFlagForAllChannels) {
  testkit::ProgrammingRig rig;
  TextMacros macros(rig.clock);
  // The caret is queued nowhere and sets the flag for the whole object, so the 3 on channel 11
  // comes out as three bells.
  macros.TextChar(rig.channels[4], '^');
  EXPECT_TRUE(macros.Escaped());
  macros.TextChar(rig.channels[11], '3');
  EXPECT_FALSE(macros.Escaped());
  EXPECT_TRUE(rig.Take(4).empty());
  EXPECT_EQ(rig.Take(11), Entries("\a\a\a"));
}

}  // namespace
}  // namespace tarnvik
