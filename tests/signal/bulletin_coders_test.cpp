// The symbol coders of RTTY, MFSK and Olivia, and what their passages send.
#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <string>
#include <vector>

#include "bulletin_synth.h"
#include "signal/convolutional_code.h"
#include "signal/gray_code.h"
#include "signal/ita2.h"
#include "signal/mfsk_interleaver.h"
#include "signal/mfsk_passage.h"
#include "signal/mfsk_varicode.h"
#include "signal/olivia_fec.h"
#include "signal/olivia_passage.h"
#include "signal/rtty_passage.h"

namespace tarnvik {
namespace {

std::vector<int> Codes(Ita2Encoder& encoder, const std::string& text, std::string* echo = nullptr) {
  std::vector<int> codes;
  for (const char c : text) {
    const Ita2Codes out = encoder.Encode(static_cast<std::uint8_t>(c));
    for (int i = 0; i < out.count; ++i) codes.push_back(out.codes[static_cast<std::size_t>(i)]);
    if (echo != nullptr && out.echo >= 0) *echo += static_cast<char>(out.echo);
  }
  return codes;
}

TEST(Ita2Encoder, ShiftRules) {
  constexpr int L = kIta2Letters;
  constexpr int F = kIta2Figures;
  struct Case {
    const char* name;
    const char* text;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {"letters need no shift after the start", "AB", {0x03, 0x19}},
      {"lower case goes as upper case", "ab", {0x03, 0x19}},
      {"a figure takes FIGS once", "73", {F, 0x07, 0x01}},
      {"a letter after a figure takes LTRS", "7A", {F, 0x07, L, 0x03}},
      {"a figure after a space takes a fresh FIGS", "7 3", {F, 0x07, 0x04, F, 0x01}},
      {"a letter after a space in figures takes LTRS", "7 A", {F, 0x07, 0x04, L, 0x03}},
      {"a letter after a space in letters takes none", "A B", {0x03, 0x04, 0x19}},
      {"CR and LF keep the shift", "7\r\n3", {F, 0x07, 0x08, 0x02, 0x01}},
      {"a space before CR still asks for FIGS after it", "7 \r3", {F, 0x07, 0x04, 0x08, F, 0x01}},
      {"a newline goes as CR LF", "A\nB", {0x03, 0x08, 0x02, 0x19}},
      {"CR LF of the text stays CR LF", "A\r\nB", {0x03, 0x08, 0x02, 0x19}},
      {"characters outside ITA2 are dropped", "A~*B", {0x03, 0x19}},
      {"US figures", "$'!:(\")#&./;?-,", {F, 0x09, 0x0B, 0x0D, 0x0E, 0x0F, 0x11, 0x12, 0x14, 0x1A, 0x1C, 0x1D, 0x1E,
                                          0x19, 0x03, 0x0C}},
      {"BEL is figures S", "\a", {F, 0x05}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ita2Encoder encoder;
    EXPECT_EQ(Codes(encoder, c.text), c.codes);
  }
}

TEST(Ita2Encoder, EchoesWhatWentOut) {
  Ita2Encoder encoder;
  std::string echo;
  Codes(encoder, "cq de n0call 73~\n", &echo);
  EXPECT_EQ(echo, "CQ DE N0CALL 73\n");
}

TEST(Ita2Encoder, AnIdleLtrsMovesTheShift) {
  Ita2Encoder encoder;
  Codes(encoder, "7");
  encoder.Sent(kIta2Letters);
  EXPECT_EQ(Codes(encoder, "3"), (std::vector<int>{kIta2Figures, 0x01}));
}

TEST(Ita2Table, EveryCodePrintsInBothShiftsOrIsAShift) {
  std::set<int> printed;
  for (std::uint8_t code = 0; code < 32; ++code) {
    const int letter = Ita2Character(code, Ita2Shift::kLetters);
    const int figure = Ita2Character(code, Ita2Shift::kFigures);
    if (code == kIta2Letters || code == kIta2Figures) {
      EXPECT_EQ(letter, -1);
      EXPECT_EQ(figure, -1);
      continue;
    }
    EXPECT_GE(letter, 0) << int{code};
    EXPECT_GE(figure, 0) << int{code};
    printed.insert(letter);
    printed.insert(figure);
  }
  // 26 letters, 26 figures, NUL, CR, LF and space shared.
  EXPECT_EQ(printed.size(), 56u);
}

TEST(RttyPassage, IdleIsLtrsAndTheEndIsCrLfThenSilence) {
  RttyPassage passage;
  passage.Start();
  std::vector<RttyStretch> stretches;
  int idles = 0;
  while (!passage.Done()) {
    if (passage.WantsInput()) {
      if (idles++ < 2) {
        passage.PutIdle();
      } else {
        passage.PutEnd();
      }
    }
    const RttyStretch s = passage.Next();
    if (s.samples8k > 0) stretches.push_back(s);
  }
  // Lead-in, LTRS LTRS, two idle LTRS, CR, LF, tail.
  ASSERT_EQ(stretches.size(), 1u + 6 * 7 + 1);
  for (std::size_t c = 0; c < 6; ++c) {
    int code = 0;
    for (int bit = 0; bit < 5; ++bit) {
      if (stretches[2 + c * 7 + static_cast<std::size_t>(bit)].key == RttyKey::kMark) code |= 1 << bit;
    }
    EXPECT_EQ(code, (std::vector<int>{0x1F, 0x1F, 0x1F, 0x1F, 0x08, 0x02})[c]);
  }
  EXPECT_EQ(passage.Next().samples8k, 0);
}

TEST(RttyPassage, TakesTextOnlyWhenTheLastCharacterIsOut) {
  RttyPassage passage;
  passage.Start();
  EXPECT_FALSE(passage.WantsInput());  // LTRS LTRS first
  int stretches = 0;
  while (!passage.WantsInput()) {
    passage.Next();
    ++stretches;
  }
  EXPECT_EQ(stretches, 1 + 2 * 7);
  EXPECT_EQ(passage.PutByte('~'), -1);
  EXPECT_TRUE(passage.WantsInput());
  EXPECT_EQ(passage.PutByte('q'), 'Q');
  EXPECT_FALSE(passage.WantsInput());
}

std::string Bits(std::uint16_t code) {
  std::string s;
  for (int bit = MfskVaricodeLength(code); bit-- > 0;) s += ((code >> bit) & 1) ? '1' : '0';
  return s;
}

TEST(MfskVaricode, EveryCodeEndsInTwoZerosAndHoldsNo001) {
  std::set<std::uint16_t> seen;
  for (int c = 0; c < 256; ++c) {
    const std::string bits = Bits(MfskVaricode()[static_cast<std::size_t>(c)]);
    ASSERT_GE(bits.size(), 3u) << c;
    EXPECT_EQ(bits.front(), '1') << c;
    EXPECT_EQ(bits.substr(bits.size() - 2), "00") << c;
    EXPECT_EQ(bits.find("001"), std::string::npos) << c;
    EXPECT_LE(bits.size(), static_cast<std::size_t>(kMfskVaricodeMaxLength)) << c;
    EXPECT_TRUE(seen.insert(MfskVaricode()[static_cast<std::size_t>(c)]).second) << c;
    EXPECT_EQ(MfskVaricodeByte(MfskVaricode()[static_cast<std::size_t>(c)]), c);
  }
  EXPECT_EQ(MfskVaricodeByte(0x001), -1);
  EXPECT_EQ(MfskVaricodeByte(0xFFC), -1);
}

TEST(MfskVaricode, PublishedExamples) {
  struct Case {
    int byte;
    const char* bits;
  };
  for (const Case& c : {Case{' ', "100"}, Case{'e', "1000"}, Case{'\r', "10101100"}, Case{0, "11101011100"},
                        Case{0x02, "11101101000"}, Case{0x04, "11101110000"}, Case{0xFF, "11101011000"},
                        Case{0x1E, "100000000000"}}) {
    EXPECT_EQ(Bits(MfskVaricode()[static_cast<std::size_t>(c.byte)]), c.bits) << c.byte;
  }
}

TEST(ConvolutionalEncoder, TapsAreTheNasaPairWithTheNewestBitLowest) {
  // An impulse shows each tap set: the first coded bit follows 0x6D, the second 0x4F,
  // read from the newest bit (bit 0) up.
  ConvolutionalEncoder encoder;
  std::string first;
  std::string second;
  for (int i = 0; i < 7; ++i) {
    const int pair = encoder.Encode(i == 0);
    first += (pair & 2) ? '1' : '0';
    second += (pair & 1) ? '1' : '0';
  }
  EXPECT_EQ(first, "1011011");   // 0x6D, bit 0 first
  EXPECT_EQ(second, "1111001");  // 0x4F, bit 0 first
  // In the usual notation, newest bit as the most significant: 133 and 171 octal.
  EXPECT_EQ(std::stoi(first, nullptr, 2), 0133);
  EXPECT_EQ(std::stoi(second, nullptr, 2), 0171);
}

TEST(MfskInterleaver, DelaysBitPositionJByTenJSymbols) {
  MfskInterleaver interleaver;
  // One word of all ones, then zeros: each bit shows where it went.
  std::vector<int> out;
  for (int n = 0; n < 40; ++n) out.push_back(interleaver.Interleave(n == 0 ? 0xF : 0));
  for (int n = 0; n < 40; ++n) {
    const int expected = n == 0 ? 8 : n == 10 ? 4 : n == 20 ? 2 : n == 30 ? 1 : 0;
    EXPECT_EQ(out[static_cast<std::size_t>(n)], expected) << n;
  }
}

TEST(GrayCode, NeighboursDifferInOneBitBothWays) {
  for (int v = 0; v < 16; ++v) {
    EXPECT_EQ(GrayDecode(GrayCode(v)), v);
    EXPECT_EQ(GrayCode(GrayDecode(v)), v);
    if (v > 0) {
      EXPECT_EQ(std::popcount(static_cast<unsigned>(GrayCode(v) ^ GrayCode(v - 1))), 1);
    }
  }
}

TEST(MfskPassage, FrameAndFlushSetTheLength) {
  struct Case {
    const char* text;
    std::size_t symbols;
  };
  // (35 + 27 + text + 27 + 108) data bits, 2 coded bits each, 2 leading bits, 4 a symbol.
  const auto symbolsFor = [](std::size_t textBits) { return (2 + 2 * (35 + 27 + textBits + 27 + 108)) / 4; };
  const Case cases[] = {
      {"", symbolsFor(0)},
      {"CQ", 107},
      {"e", symbolsFor(4)},
      {"ee", symbolsFor(8)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(testkit::MfskTones(c.text).size(), c.symbols) << '"' << c.text << '"';
  }
}

TEST(MfskPassage, PreambleIsEighteenSymbolsOfTheLowestTone) {
  const std::vector<int> tones = testkit::MfskTones("anything");
  for (std::size_t i = 0; i < 18; ++i) EXPECT_EQ(tones[i], 0) << i;
  EXPECT_NE(tones[18], 0);
}

TEST(MfskPassage, IdleIsNulAOneAndThirtyTwoZeros) {
  MfskPassage idle;
  idle.Start();
  MfskPassage text;
  text.Start();
  // Both wait for input after the same header; one idles once, the other sends the same
  // bits as text would: NUL's code then "1" and 32 zeros, which is the code of no byte.
  while (!idle.WantsInput()) {
    ASSERT_EQ(idle.NextTone(), text.NextTone());
  }
  ASSERT_TRUE(text.WantsInput());
  idle.PutIdle();
  text.PutByte(0);
  int differing = 0;
  for (int i = 0; i < 60 && !idle.WantsInput(); ++i) {
    if (text.WantsInput()) text.PutEnd();
    differing += idle.NextTone() != text.NextTone();
  }
  EXPECT_GT(differing, 0);  // the idle's 1 shows
}

TEST(MfskPassage, EndsOnceAndTakesNoMore) {
  MfskPassage passage;
  passage.Start();
  while (!passage.WantsInput()) passage.NextTone();
  passage.PutEnd();
  EXPECT_FALSE(passage.WantsInput());
  EXPECT_EQ(passage.PutByte('x'), -1);
  int symbols = 0;
  while (passage.NextTone() >= 0) ++symbols;
  EXPECT_TRUE(passage.Done());
  EXPECT_GT(symbols, 0);
}

std::vector<std::vector<int>> OliviaBlocksOf(const OliviaShape& shape, const std::string& text) {
  std::vector<std::vector<int>> blocks;
  for (const OliviaStep& s : testkit::OliviaSteps(shape, text)) {
    if (s.kind != OliviaStep::Kind::kBurst) continue;
    if (blocks.empty() || blocks.back().size() == kOliviaBlockSymbols) blocks.emplace_back();
    blocks.back().push_back(s.tone);
  }
  return blocks;
}

std::vector<int> TonesOfBlock(std::vector<std::uint8_t> characters) {
  OliviaBlockWords words{};
  OliviaEncodeBlock(characters, words);
  std::vector<int> tones;
  for (const std::uint8_t w : words) tones.push_back(OliviaTone(w));
  return tones;
}

TEST(OliviaPassage, BlocksOfTheText) {
  struct Case {
    const char* name;
    OliviaShape shape;
    std::string text;
    std::vector<std::vector<std::uint8_t>> blocks;
  };
  const Case cases[] = {
      {"first block NUL, first, NUL; last padded", kOlivia8_500, "CQ DE", {{0, 'C', 0}, {'Q', ' ', 'D'}, {'E', 0, 0}}},
      {"16 tones", kOlivia16_500, "CQ DE", {{0, 'C', 0, 0}, {'Q', ' ', 'D', 'E'}}},
      {"a byte above 127 is 127 and its low bits", kOlivia8_250, "A\xE9", {{0, 'A', 0}, {127, 0x69, 0}}},
      {"an escaped first byte keeps its halves in the first block", kOlivia8_500, "\xE9Z", {{0, 127, 0x69}, {'Z', 0, 0}}},
      {"an escape at a block's end goes on in the next", kOlivia8_500, "ABC\xC1", {{0, 'A', 0}, {'B', 'C', 127}, {0x41, 0, 0}}},
      {"DEL cannot go out", kOlivia8_500, "A\x7F" "B", {{0, 'A', 0}, {'B', 0, 0}}},
      {"nothing at all sends no block", kOlivia8_500, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<int>> expected;
    for (const auto& block : c.blocks) expected.push_back(TonesOfBlock(block));
    EXPECT_EQ(OliviaBlocksOf(c.shape, c.text), expected);
  }
}

TEST(OliviaPassage, EndsWithTheLastBurstsHalfTheEdgeTonesAndSilence) {
  for (const OliviaShape& shape : {kOlivia8_250, kOlivia8_500, kOlivia16_500}) {
    // Two blocks: NUL C NUL, then Q NUL NUL.
    const std::vector<OliviaStep> steps = testkit::OliviaSteps(shape, "CQ");
    ASSERT_EQ(steps.size(), 4u + 128 + 1 + 4 + 1);
    const OliviaStep& tail = steps[4 + 128];
    EXPECT_EQ(tail.kind, OliviaStep::Kind::kSilence);
    EXPECT_EQ(tail.samples8k, shape.HopSamples8k());
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(steps[4 + 128 + 1 + i].kind, OliviaStep::Kind::kEdgeTone);
      EXPECT_EQ(steps[4 + 128 + 1 + i].tone, static_cast<int>(i % 2));
    }
    EXPECT_EQ(steps.back().kind, OliviaStep::Kind::kSilence);
    EXPECT_EQ(steps.back().samples8k, kOliviaFinalSilenceSamples8k);
  }
}

TEST(OliviaPassage, IdleSendsAPaddedBlockAndWaitsNoLonger) {
  OliviaPassage passage;
  passage.Configure(kOlivia8_500);
  passage.Start();
  ASSERT_TRUE(passage.WantsInput());
  passage.PutByte('A');  // the first block is complete with it
  EXPECT_FALSE(passage.WantsInput());
  for (int i = 0; i < 4 + 64; ++i) passage.Next();
  ASSERT_TRUE(passage.WantsInput());
  passage.PutByte('B');
  passage.PutIdle();
  EXPECT_FALSE(passage.WantsInput());
  std::vector<int> tones;
  for (int i = 0; i < 64; ++i) tones.push_back(passage.Next().tone);
  EXPECT_EQ(tones, TonesOfBlock({'B', 0, 0}));
}

}  // namespace
}  // namespace tarnvik
