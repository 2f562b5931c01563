#include "signal/modes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "signal/codes.h"
#include "signal/morse.h"
#include "signal/shaping.h"

namespace tarnvik {
namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(ModeTable, EveryRowIsFoundByItsCodeItsOptionInAnyCaseAndItsName) {
  ASSERT_FALSE(Modes().empty());
  for (const ModeRow& m : Modes()) {
    SCOPED_TRACE(m.name);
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
    EXPECT_LT(m.code, 0);
    for (int other : others) EXPECT_NE(m.code, other);
  }
  EXPECT_EQ(FindMode(MODE_SILENT), nullptr) << "silent is no operator mode";
  EXPECT_EQ(FindModeByOption("silent"), nullptr);
  EXPECT_EQ(FindModeByOption(""), nullptr);
  EXPECT_EQ(FindModeByOption("bpsk "), nullptr);
}

TEST(ModeTable, TimingIsWholeSubStepsWithSideTonesAtOneAndAHalfTimesTheSymbolRate) {
  for (const ModeRow& m : Modes()) {
    SCOPED_TRACE(m.name);
    EXPECT_TRUE(SlotLengthSupported(m.slotSubSteps)) << m.slotSubSteps;
    EXPECT_EQ(m.slotSubSteps % 2, 0) << "the carrier falls in the first half of a slot, rises in the second";
    EXPECT_EQ(m.SymbolRate() * m.slotSubSteps, kSubStepsPerSecond);
    EXPECT_EQ(m.sideToneOffset, 1.5 * m.SymbolRate());
  }
  EXPECT_EQ(FindMode(MODE_BPSK)->SymbolRate(), 31.25);
}

TEST(ModeTable, TheIdentificationWordCanBeSentInMorse) {
  for (const ModeRow& m : Modes()) {
    SCOPED_TRACE(m.name);
    const std::string word = m.idWord;
    ASSERT_FALSE(word.empty());
    for (char c : word) {
      EXPECT_NE(c, ' ');
      EXPECT_NE(MorseCode(std::toupper(static_cast<unsigned char>(c))), 0) << c << " has no Morse";
    }
    // Only PSK comes back after the Morse; CW is already where it returns to.
    EXPECT_EQ(m.returnsAfterId, m.source != SymbolSource::kCw);
  }
}

TEST(ModeTable, OptionsAreListedInButtonOrder) {
  std::string bars, prose;
  for (std::size_t i = 0; i < Modes().size(); ++i) {
    bars += (i ? "|" : "") + std::string(Modes()[i].option);
    prose += (i == 0 ? "" : i + 1 == Modes().size() ? " or " : ", ") + std::string(Modes()[i].option);
  }
  EXPECT_EQ(ModeOptions("|"), bars);
  EXPECT_EQ(ModeOptions(", ", " or "), prose);
}

}  // namespace
}  // namespace tarnvik
