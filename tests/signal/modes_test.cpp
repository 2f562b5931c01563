/*
 * Checks the table behind Modes() in two ways. Some tests walk every row and hold it to general
 * rules for lookup, code space, timing, Morse and listing order, so a row added later is covered
 * without new code. Others compare the rows with values written out by hand, so a wrong number
 * that still obeys the general rules is caught as well. The tests only read the table and share no
 * state, so their order does not matter.
 */
#include "signal/modes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <utility>
#include <string>

#include "signal/codes.h"
#include "signal/morse.h"
#include "signal/shaping.h"

namespace tarnvik {
namespace {

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// a plain char may hold.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(ModeTable, EveryRowIsFoundByItsCodeItsOptionInAnyCaseAndItsName) {
  ASSERT_FALSE(Modes().empty());
  for (const ModeRow& m : Modes()) {
    SCOPED_TRACE(m.name);
    // Addresses are compared, not contents: the lookup must return this very row. If two rows
    // shared a code or an option, at least one of them would fail here.
    EXPECT_EQ(FindMode(m.code), &m);
    EXPECT_EQ(FindModeByOption(m.option), &m);
    EXPECT_EQ(FindModeByOption(Upper(m.option)), &m);
    // What the window shows is also what the command line takes.
    EXPECT_EQ(FindModeByOption(m.name), &m);
  }
}

TEST(ModeTable, CodesSelectNothingButTheirMode) {
  // Queue entries share one space with the other codes; a mode's code must not
  // also mean one of them.
  const int others[] = {CODE_CARRIER_OFF, CODE_CARRIER_ON, CODE_IDLE, CODE_OFF,   CODE_ON,
                        CODE_FILE,        CODE_ID,         CODE_NOP,  LOCK_BUSY, CODE_UNLOCK};
  for (const ModeRow& m : Modes()) {
    SCOPED_TRACE(m.name);
    // Characters are queued as 0 to 255, so a mode code must be negative to stay apart from them.
    EXPECT_LT(m.code, 0);
    for (int other : others) EXPECT_NE(m.code, other);
    for (const ModeRow& n : Modes()) {
      if (&n != &m) {
        EXPECT_NE(m.code, n.code) << n.name;
      }
    }
  }
  EXPECT_EQ(FindMode(MODE_SILENT), nullptr) << "silent is no operator mode";
  EXPECT_EQ(FindModeByOption("silent"), nullptr);
  EXPECT_EQ(FindModeByOption(""), nullptr);
  // The trailing space must make the lookup fail; options are not trimmed.
  EXPECT_EQ(FindModeByOption("bpsk "), nullptr);
}

TEST(ModeTable, TimingIsWholeSubStepsWithSideTonesAtOneAndAHalfTimesTheSymbolRate) {
  for (const ModeRow& m : Modes()) {
    SCOPED_TRACE(m.name);
    EXPECT_TRUE(SlotLengthSupported(m.slotSubSteps)) << m.slotSubSteps;
    EXPECT_EQ(m.slotSubSteps % 2, 0) << "the carrier falls in the first half of a slot, rises in the second";
    // Exact comparison works because these rates are exact in binary: 31.25 * 256 and 125 * 64 are
    // both 8000.
    EXPECT_EQ(m.SymbolRate() * m.slotSubSteps, kSubStepsPerSecond);
    EXPECT_EQ(m.sideToneOffset, 1.5 * m.SymbolRate());
  }
  EXPECT_EQ(FindMode(MODE_BPSK)->SymbolRate(), 31.25);
}

TEST(ModeTable, TheIdentificationWordCanBeSentInMorse) {
  for (const ModeRow& m : Modes()) {
    SCOPED_TRACE(m.name);
    const std::string word = m.idWord;
    // An empty word would pass the loop below without a single check.
    ASSERT_FALSE(word.empty());
    for (char c : word) {
      EXPECT_NE(c, ' ');
      EXPECT_NE(MorseCode(std::toupper(static_cast<unsigned char>(c))), 0) << c << " has no Morse";
    }
    // Only PSK comes back after the Morse; CW is already where it returns to.
    EXPECT_EQ(m.returnsAfterId, m.source != SymbolSource::kCw);
  }
}

TEST(ModeTable, NamesAreListedInButtonOrder) {
  std::string bars, prose;
  for (std::size_t i = 0; i < Modes().size(); ++i) {
    bars += (i ? "|" : "") + std::string(Modes()[i].name);
    // The first name gets no separator and the last one gets " or ", so A, B and C give "A, B or
    // C".
    prose += (i == 0 ? "" : i + 1 == Modes().size() ? " or " : ", ") + std::string(Modes()[i].name);
  }
  EXPECT_EQ(ModeNames("|"), bars);
  EXPECT_EQ(ModeNames(", ", " or "), prose);
}

// What receivers on the air call these modes, and what the RSID list numbers them.
TEST(ModeTable, TheSevenModesAreTheOnesTheirNamesSay) {
  struct Case {
    const char* name;
    int code;
    SymbolSource source;
    double baud;
    const char* idWord;
    double bandwidthHz;
    int rsid;
  };
  const Case cases[] = {
      {"BPSK31", MODE_BPSK, SymbolSource::kBpsk, 31.25, "PSK31", 60, 1},
      {"QPSK31", MODE_QPSK, SymbolSource::kQpsk, 31.25, "PSK31", 60, 110},
      {"BPSK63", MODE_BPSK63, SymbolSource::kBpsk, 62.5, "PSK63", 120, 2},
      {"QPSK63", MODE_QPSK63, SymbolSource::kQpsk, 62.5, "PSK63", 120, 3},
      {"BPSK125", MODE_BPSK125, SymbolSource::kBpsk, 125, "PSK125", 240, 4},
      {"QPSK125", MODE_QPSK125, SymbolSource::kQpsk, 125, "PSK125", 240, 5},
      {"CW", MODE_CW, SymbolSource::kCw, 31.25, "PSK31", 50, 26},
  };
  // Must stop the test on a mismatch, since the loop below indexes Modes() by the position in
  // cases.
  ASSERT_EQ(Modes().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const ModeRow& m = Modes()[i];
    EXPECT_STREQ(m.name, c.name);
    EXPECT_EQ(m.code, c.code);
    EXPECT_EQ(m.source, c.source);
    EXPECT_EQ(m.SymbolRate(), c.baud);
    EXPECT_STREQ(m.idWord, c.idWord);
    EXPECT_EQ(m.bandwidthHz, c.bandwidthHz);
    EXPECT_EQ(m.rsid, c.rsid);
  }
}

TEST(ModeTable, TheThreeModesKeepTheirCodesAndOldNames) {
  // Stored and queued values, and the names scripts of the three-mode program use.
  const std::pair<const char*, int> cases[] = {{"bpsk", MODE_BPSK}, {"QPSK", MODE_QPSK}, {"cw", MODE_CW}};
  for (const auto& [option, code] : cases) {
    ASSERT_NE(FindModeByOption(option), nullptr) << option;
    EXPECT_EQ(FindModeByOption(option)->code, code) << option;
  }
  // The literal numbers catch a renumbering, which a comparison between the constants alone would
  // let through.
  EXPECT_EQ(MODE_BPSK, -4);
  EXPECT_EQ(MODE_QPSK, -5);
  EXPECT_EQ(MODE_CW, -7);
  EXPECT_EQ(FindModeByOption("psk31"), nullptr) << "no mode of that name: BPSK31 or QPSK31";
  EXPECT_EQ(FindModeByOption("bpsk 63"), nullptr);
}

}  // namespace
}  // namespace tarnvik
