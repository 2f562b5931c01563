/*
 * Holds the signal tables against values worked out or listed separately: varicode, the QPSK code,
 * Morse, the shaping profiles and the clock that steps through them. Bits and MorseOf unpack table
 * entries into strings, so that a failure shows a readable pattern. The profile and clock tests
 * run over the slot lengths in kSlotLengths, except the one that pins the 256-step slot bit for
 * bit.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "signal/morse.h"
#include "signal/shaping.h"
#include "signal/symbol_sources.h"
#include "signal/table_oscillator.h"
#include "signal/varicode.h"

namespace tarnvik {
namespace {

// Codes sit at the top of the 16-bit word, first bit sent in bit 15. 0xEF40 is 1110 1111 0100
// 0000, and its ten code bits read 1110111101.
std::string Bits(std::uint16_t code) {
  std::string s;
  for (int i = 0; i < VaricodeLength(code); ++i) s += (code & (0x8000u >> i)) ? '1' : '0';
  return s;
}

TEST(Varicode, FirstHalfIsThePublishedTable) {
  std::ifstream file(std::string(TARNVIK_TEST_DATA) + "/psk31-varicode.txt");
  ASSERT_TRUE(file) << "published varicode data missing";
  int rows = 0;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int value = -1;
    std::string bits;
    fields >> value >> bits;
    // These must be ASSERTs: they leave the test before a bad value is used as an index.
    ASSERT_GE(value, 0);
    ASSERT_LT(value, 128);
    EXPECT_EQ(Bits(Varicode()[value]), bits) << "byte " << value;
    ++rows;
  }
  // Without the count, a truncated or empty data file would pass, as the loop checks only the rows
  // it finds.
  EXPECT_EQ(rows, 128);
}

// Two zeros in a row mark the gap between characters, so a code holding 00 would be split by the
// receiver. A code that began or ended in 0 would blur into the gap beside it.
TEST(Varicode, EveryCodeIsDecodableAndUnique) {
  std::set<std::uint16_t> seen;
  for (int c = 0; c < 256; ++c) {
    const std::string bits = Bits(Varicode()[c]);
    ASSERT_FALSE(bits.empty()) << c;
    EXPECT_EQ(bits.front(), '1') << c;
    EXPECT_EQ(bits.back(), '1') << c;
    EXPECT_EQ(bits.find("00"), std::string::npos) << c;
    EXPECT_LE(bits.size(), 12u) << c;
    EXPECT_TRUE(seen.insert(Varicode()[c]).second) << "duplicate code at " << c;
  }
}

TEST(Varicode, UpperHalfTakesUnusedCodesByLengthThenValue) {
  EXPECT_EQ(Varicode()[128], 0xEF40);
  EXPECT_EQ(Varicode()[129], 0xEFC0);
  EXPECT_EQ(Varicode()[130], 0xF540);
  EXPECT_EQ(Varicode()[255], 0xB5B0);
  for (int c = 129; c < 256; ++c) {
    const auto previous = Bits(Varicode()[c - 1]);
    const auto current = Bits(Varicode()[c]);
    // For strings of equal length made of 0 and 1, text order is the same as numeric order.
    EXPECT_TRUE(previous.size() < current.size() || (previous.size() == current.size() && previous < current))
        << c;
  }
  // No valid code shorter than entry 255 is left unused.
  std::set<std::string> used;
  for (int c = 0; c < 256; ++c) used.insert(Bits(Varicode()[c]));
  const auto longest = Bits(Varicode()[255]);
  for (unsigned length = 1; length <= longest.size(); ++length) {
    // Runs over the numbers of exactly this many bits with the top bit set. For length 3 that is 4
    // to 7, of which 101 and 111 pass the filter below, while 100 and 110 are skipped.
    for (unsigned v = 1u << (length - 1); v < (2u << (length - 1)); ++v) {
      std::string s;
      for (int b = static_cast<int>(length) - 1; b >= 0; --b) s += (v >> b) & 1 ? '1' : '0';
      if (s.back() != '1' || s.find("00") != std::string::npos) continue;
      // At the greatest length only codes that sort before entry 255 must be taken; later ones are
      // rightly left over.
      if (length < longest.size() || s < longest) {
        EXPECT_TRUE(used.count(s)) << s;
      }
    }
  }
}

// Each entry packs two parity bits over a five-bit history, the high one inverted. History 0 gives
// 2, history 1 gives 1, history 2 gives 3 and history 8 gives 0.
TEST(QpskCode, IsTheConstraintLengthFiveCode) {
  auto parity = [](unsigned v) { return __builtin_popcount(v) & 1; };
  for (unsigned h = 0; h < 32; ++h) {
    EXPECT_EQ(kQpskCode[h], 2 * (1 - parity(h & 0x19)) + parity(h & 0x17)) << h;
  }
}

// Reads two-bit groups from the top: 1 is a dot, 2 a dash, 3 a gap, and 0 ends the code. 'A' is
// 0x6C00, groups 01 10 11 00, which reads ".-|".
std::string MorseOf(int c) {
  std::string s;
  std::uint16_t code = MorseCode(c);
  for (int shift = 14; shift >= 0; shift -= 2) {
    const int group = (code >> shift) & 3;
    if (group == 0) break;
    s += group == 1 ? '.' : group == 2 ? '-' : '|';
  }
  return s;
}

TEST(Morse, TableMatchesTheAlphabet) {
  const std::map<char, std::string> alphabet = {
      {'A', ".-"},    {'B', "-..."},  {'C', "-.-."},  {'D', "-.."},   {'E', "."},      {'F', "..-."},
      {'G', "--."},   {'H', "...."},  {'I', ".."},    {'J', ".---"},  {'K', "-.-"},    {'L', ".-.."},
      {'M', "--"},    {'N', "-."},    {'O', "---"},   {'P', ".--."},  {'Q', "--.-"},   {'R', ".-."},
      {'S', "..."},   {'T', "-"},     {'U', "..-"},   {'V', "...-"},  {'W', ".--"},    {'X', "-..-"},
      {'Y', "-.--"},  {'Z', "--.."},  {'0', "-----"}, {'1', ".----"}, {'2', "..---"},  {'3', "...--"},
      {'4', "....-"}, {'5', "....."}, {'6', "-...."}, {'7', "--..."}, {'8', "---.."},  {'9', "----."},
      {'*', "...-.-"}, {'+', ".-.-."}, {',', "--..--"}, {'.', ".-.-.-"}, {'/', "-..-."}, {'=', "-...-"},
      {'?', "..--.."}};
  for (int c = 32; c <= 90; ++c) {
    const auto it = alphabet.find(static_cast<char>(c));
    if (c == ' ') {
      EXPECT_EQ(MorseOf(c), "||");
    } else if (it == alphabet.end()) {
      // Characters without Morse must be 0 in the table, so a stray entry fails as surely as a
      // wrong one.
      EXPECT_EQ(MorseCode(c), 0) << static_cast<char>(c) << " has no Morse";
    } else {
      EXPECT_EQ(MorseOf(c), it->second + "|") << static_cast<char>(c);
    }
  }
  EXPECT_EQ(MorseCode('A'), 0x6C00);
  EXPECT_EQ(MorseCode('5'), 0x5570);
  EXPECT_EQ(MorseCode('*'), 0x566C);
  EXPECT_EQ(MorseCode(' '), 0xF000);
  EXPECT_EQ(MorseCode('a'), 0) << "the keyer converts case, the table does not";
}

// Weights a state holds: (sine, cosine).
constexpr double kWeights[5][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}, {0, 0}};

TEST(Transitions, StartAtThePresentStateAndEndAtTheNext) {
  for (int n : kSlotLengths) {
    const auto& p = Profiles(n);
    // The last sub-step is one short of the slot's end: cos(pi (n - 1) / n) from -1.
    const double atEnd = 1e-3 * (256.0 / n) * (256.0 / n);
    for (int symbol = 0; symbol <= 5; ++symbol) {
      for (int state = 0; state <= 4; ++state) {
        const Transition& t = TransitionFor(symbol, state);
        SCOPED_TRACE(testing::Message() << "slot " << n << " symbol " << symbol << " from state " << state);
        EXPECT_NEAR(p[t.sine][0], kWeights[state][0], 1e-12);
        EXPECT_NEAR(p[t.cosine][0], kWeights[state][1], 1e-12);
        // The last sub-step falls short of a full swing by about (pi / n)^2 / 2, or 7.5e-5 at n =
        // 256. Halving n makes that four times larger, which is why the tolerance grows with the
        // square of 256 / n.
        EXPECT_NEAR(p[t.sine][n - 1], kWeights[t.next][0], atEnd);
        EXPECT_NEAR(p[t.cosine][n - 1], kWeights[t.next][1], atEnd);
        // Symbol 4 leads to state 4, where both weights are zero. Symbol 5 leads to state 0, as do
        // symbols 1 to 4 less the 4 itself when starting from state 4; symbol 0 stays there.
        // Otherwise the symbol is a count of quarter turns: state 3 with symbol 2 gives 5 % 4 = 1,
        // which flips both weights.
        const int expected = symbol == 4 ? 4 : symbol == 5 || state == 4 ? (symbol == 0 ? 4 : 0) : (state + symbol) % 4;
        EXPECT_EQ(t.next, expected);
      }
    }
  }
}

TEST(Transitions, CarrierFallsAndRisesOverTheWholeSlotOnTheRaisedCosine) {
  for (int n : kSlotLengths) {
    const auto& p = Profiles(n);
    for (int k = 0; k < n; ++k) {
      const double c = std::cos(M_PI * k / n);
      EXPECT_NEAR(p[FALL][k], (1 + c) / 2, 1e-15) << n << " " << k;
      EXPECT_NEAR(p[RISE][k], (1 - c) / 2, 1e-15) << n << " " << k;
      EXPECT_EQ(p[NEG_FALL][k], -p[FALL][k]) << n << " " << k;
      // The cosine runs through half a cycle in one slot, hence the period of 2 * n.
      EXPECT_DOUBLE_EQ(p[COS][k], std::cos(2 * M_PI * k / (2 * n))) << n << " " << k;
      if (k > 0) {
        EXPECT_LT(p[FALL][k], p[FALL][k - 1]) << n << " " << k;
        EXPECT_GT(p[RISE][k], p[RISE][k - 1]) << n << " " << k;
      }
    }
    // Half way at the middle of the slot, as a phase change crosses zero there.
    EXPECT_NEAR(p[FALL][n / 2], 0.5, 1e-15) << n;
    EXPECT_NEAR(p[RISE][n / 2], 0.5, 1e-15) << n;
  }
}

TEST(Transitions, ThePsk31SlotKeepsItsExactDoubles) {
  // The golden renders hold every bit of these.
  const double twoPi = 8.0 * std::atan(1.0);
  // Compares addresses: the default must be the very same table, not an equal copy.
  EXPECT_EQ(&Profiles(), &Profiles(256));
  const auto& p = Profiles();
  for (int k = 0; k < 256; ++k) {
    const double c = std::cos(twoPi * k / 512.0);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(p[COS][k]), std::bit_cast<std::uint64_t>(c)) << k;
    // Written as 0.5 * c + 0.5 and not (1 + c) / 2, because the order of operations decides the
    // rounding. Comparing bit patterns also tells 0.0 from -0.0, which == does not.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(p[FALL][k]), std::bit_cast<std::uint64_t>(0.5 * c + 0.5)) << k;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(p[RISE][k]), std::bit_cast<std::uint64_t>(-0.5 * c + 0.5)) << k;
  }
}

TEST(Transitions, EveryProfileIsAnExactMixOfCosAndAConstant) {
  for (int n : kSlotLengths) {
    const auto& p = Profiles(n);
    for (int profile = 0; profile < kProfileCount; ++profile) {
      const ProfileMix m = MixOf(static_cast<Profile>(profile));
      for (int k = 0; k < n; ++k) {
        const double mixed = m.cosine * p[COS][k] + m.constant;
        // Plain equality is intended: the mix must be able to stand in for the stored profile
        // without any tolerance.
        EXPECT_EQ(mixed, p[profile][k]) << "slot " << n << " profile " << profile << " k " << k;
      }
    }
  }
}

// Each call advances by one sub-step, so for n = 256 the wraps must fall on samples 256, 512 and
// 768. Running three slots shows that rounding in the accumulated time does not move a boundary.
TEST(SubStepClock, WrapsAtTheSlotLength) {
  for (int n : kSlotLengths) {
    double time = 0.0;
    int k = 0;
    std::vector<int> boundaries;
    for (int sample = 1; sample <= 3 * n; ++sample) {
      if (StepSubStepClock(time, k, kSubStepSeconds, n)) boundaries.push_back(sample);
      // The profiles have n steps, so k must have wrapped before it could index past them.
      ASSERT_LT(k, n);
    }
    EXPECT_EQ(boundaries, (std::vector<int>{n, 2 * n, 3 * n})) << n;
  }
}

}  // namespace
}  // namespace tarnvik
