// The bulletin modes' decoders against their coders: every byte through each coder and
// back, and the codes' power to mend what the air breaks.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "bulletin_synth.h"
#include "receive/ita2_reader.h"
#include "receive/mfsk_decoder.h"
#include "receive/mfsk_deinterleaver.h"
#include "receive/mfsk_varicode_reader.h"
#include "receive/mfsk_viterbi.h"
#include "receive/olivia_decoder.h"
#include "receive/rtty_decoder.h"
#include "received_text.h"
#include "signal/convolutional_code.h"
#include "signal/ita2.h"
#include "signal/mfsk_interleaver.h"
#include "signal/mfsk_varicode.h"
#include "signal/olivia_fec.h"
#include "signal/sample_timing.h"

namespace tarnvik {
namespace {

using receivetest::TakeAll;
using receivetest::TextOf;

// What a receiver prints of an echo: a newline went out as CR LF, or as LF alone right
// after a CR.
std::string Printed(const std::string& echo) {
  std::string printed;
  for (std::size_t i = 0; i < echo.size(); ++i) {
    // "A\n" becomes "A\r\n", while "\r\n" stays as it is. The test for i == 0 comes first so that
    // echo[i - 1] is never read before the start.
    if (echo[i] == '\n' && (i == 0 || echo[i - 1] != '\r')) printed += '\r';
    printed += echo[i];
  }
  return printed;
}

// One byte may need several codes, a shift and then the character. The reader answers a negative
// number for a code that prints nothing, and keeps its shift state between calls.
std::string ReadCodes(Ita2Reader& reader, const Ita2Codes& codes) {
  std::string text;
  for (int i = 0; i < codes.count; ++i) {
    const int c = reader.Code(codes.codes[static_cast<std::size_t>(i)]);
    if (c >= 0) text += static_cast<char>(c);
  }
  return text;
}

TEST(Ita2RoundTrip, EveryByteReadsAsItsEcho) {
  for (int b = 0; b < 256; ++b) {
    // A new encoder and reader for each byte, so no shift left by the byte before can help or harm
    // it.
    Ita2Encoder encoder;
    Ita2Reader reader;
    const Ita2Codes codes = encoder.Encode(static_cast<std::uint8_t>(b));
    const std::string echo = codes.echo < 0 ? "" : std::string(1, static_cast<char>(codes.echo));
    EXPECT_EQ(ReadCodes(reader, codes), Printed(echo)) << b;
    // A string_view made from a literal stops at its first NUL, so byte 0 cannot be listed there
    // and is tested apart.
    const bool inTable = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                         std::string_view("-$'!:(\")#&./;?, \r\n\a").find(static_cast<char>(b)) != std::string_view::npos ||
                         b == 0;
    EXPECT_EQ(codes.echo >= 0, inTable) << b;
  }
}

// Shifts and spaces mixed at random: a receiver that unshifts on space and one that
// does not read the same text, the echo.
TEST(Ita2RoundTrip, ReceiversWithAndWithoutUnshiftOnSpaceReadTheSame) {
  // Letters, figures, signs and spaces are mixed so that a space often falls while figures are in
  // force, the one place where the two readers differ.
  const std::string alphabet = "AB YZ 0129 -?/.& \r\nqrs";
  std::mt19937 random(5);
  for (int run = 0; run < 50; ++run) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += alphabet[random() % alphabet.size()];
    // The encoder and both readers live through all 200 characters, so shift state carries from
    // one to the next. The fixed seed gives the same texts on every run.
    Ita2Encoder encoder;
    Ita2Reader unshifting(true);
    Ita2Reader plain(false);
    std::string echo;
    std::string a;
    std::string b;
    for (const char c : text) {
      const Ita2Codes codes = encoder.Encode(static_cast<std::uint8_t>(c));
      if (codes.echo >= 0) echo += static_cast<char>(codes.echo);
      a += ReadCodes(unshifting, codes);
      b += ReadCodes(plain, codes);
    }
    ASSERT_EQ(a, Printed(echo)) << text;
    ASSERT_EQ(b, Printed(echo)) << text;
  }
}

TEST(Ita2Reader, ASpaceReturnsToLettersUnlessToldOtherwise) {
  Ita2Reader unshifting(true);
  Ita2Reader plain(false);
  std::string a;
  std::string b;
  // Code 0x01 is 3 in figures and E in letters. After the shift both readers print 3; the space
  // then sends only the first back to letters, so the same code gives E there and 3 in the other.
  for (const std::uint8_t code : {kIta2Figures, std::uint8_t{0x01}, kIta2Space, std::uint8_t{0x01}}) {
    if (const int c = unshifting.Code(code); c >= 0) a += static_cast<char>(c);
    if (const int c = plain.Code(code); c >= 0) b += static_cast<char>(c);
  }
  EXPECT_EQ(a, "3 E");
  EXPECT_EQ(b, "3 3");
}

// The keying at 8000 Hz, or at another rate by the nearest-sample rule, as decisions.
std::vector<int> Decisions(const std::vector<RttyStretch>& stretches, int rate) {
  std::vector<int> decisions;
  std::int64_t at8k = 0;
  for (const RttyStretch& s : stretches) {
    // Both ends come from the running total and not from each length, so rounding cannot add up.
    // At 11025 Hz two stretches of 176 end at 242.55 and 485.1, that is at samples 243 and 485,
    // and last 243 and 242.
    const std::int64_t first = SampleAt(at8k, rate);
    at8k += s.samples8k;
    const int d = s.key == RttyKey::kMark ? RttyFramer::kMark : s.key == RttyKey::kSpace ? RttyFramer::kSpace
                                                                                         : RttyFramer::kNeither;
    decisions.insert(decisions.end(), static_cast<std::size_t>(SampleAt(at8k, rate) - first), d);
  }
  return decisions;
}

// Runs decisions through a framer and returns the codes it completes. `delay` is in samples at
// `rate`, put in front as decisions that are neither mark nor space.
std::vector<int> Frame(const std::vector<int>& decisions, int rate, std::size_t delay = 0) {
  RttyFramer framer;
  framer.Configure(rate);
  std::vector<int> codes;
  // The detector's decisions change half a bit late; so do these.
  std::vector<int> late(delay, RttyFramer::kNeither);
  late.insert(late.end(), decisions.begin(), decisions.end());
  for (const int d : late) {
    std::uint8_t code = 0;
    if (framer.Step(d, code)) codes.push_back(code);
  }
  return codes;
}

TEST(RttyFramer, ReadsThePassagesCodesAtEveryRate) {
  // Two letter shifts open the passage and CR LF (0x08, 0x02) closes it. Within it, 0x1B goes
  // before each run of figures, and 0x1F returns to letters after the 0 of N0CALL.
  const std::vector<int> expected = {0x1F, 0x1F, 0x0E, 0x17, 0x04, 0x09, 0x01, 0x04, 0x0C, 0x1B, 0x16,
                                     0x1F, 0x0E, 0x03, 0x12, 0x12, 0x04, 0x1B, 0x07, 0x01, 0x08, 0x02};
  for (const int rate : testkit::kBulletinRates) {
    EXPECT_EQ(Frame(Decisions(testkit::RttyStretches("CQ DE N0CALL 73"), rate), rate, 88), expected) << rate;
  }
}

// A bit is 176 samples at 8000 Hz, so the 40-sample space is well short of the 88 that make half a
// bit. Seven bits of space cover the start, five data bits and the place of the stop, where a mark
// is needed.
TEST(RttyFramer, IgnoresAGlitchAndACharacterWithoutItsStop) {
  std::vector<int> d(400, RttyFramer::kMark);
  d.insert(d.end(), 40, RttyFramer::kSpace);  // under half a bit: no start bit
  d.insert(d.end(), 400, RttyFramer::kMark);
  d.insert(d.end(), 7 * 176, RttyFramer::kSpace);  // all space: no stop
  d.insert(d.end(), 400, RttyFramer::kMark);
  EXPECT_TRUE(Frame(d, 8000).empty());
}

TEST(RttyDecoder, StampsEachCharacterAtItsStop) {
  RttyDecoder decoder;
  decoder.Configure(8000);
  ReceivedCharacters out;
  ASSERT_TRUE(out.Allocate(64));
  const std::vector<int> d = Decisions(testkit::RttyStretches("K"), 8000);
  // No delay is put in front here, so the expected stamp can be worked out from the keying alone.
  for (std::size_t n = 0; n < d.size(); ++n) decoder.Step(d[n], n, out);
  const std::vector<ReceivedCharacter> got = TakeAll(out);
  ASSERT_EQ(TextOf(got), "K\r\n");
  // K is the third character after the lead-in: its stop is read 6.5 bits into it.
  EXPECT_EQ(got[0].sample, static_cast<std::uint64_t>(kRttyLeadInSamples8k + 2 * kRttyCharacterSamples8k + 6.5 * 176));
}

TEST(MfskVaricodeReader, ReadsEveryByteWhenTheNextCodeBegins) {
  MfskVaricodeReader reader;
  for (int b = 0; b < 256; ++b) {
    const std::uint16_t code = MfskVaricode()[static_cast<std::size_t>(b)];
    ReceivedCharacter out;
    // Zeros ahead of a code must not complete a character.
    for (int i = 0; i < 5; ++i) ASSERT_FALSE(reader.Bit(false, 0, out));
    // The bits go in from the highest one set down to bit 0, and none of them may complete the
    // character.
    for (int bit = MfskVaricodeLength(code); bit-- > 0;) ASSERT_FALSE(reader.Bit(((code >> bit) & 1) != 0, 0, out)) << b;
    // The 1 that opens the next code is what ends this one, and the character takes that bit's
    // stamp, 42.
    ASSERT_TRUE(reader.Bit(true, 42, out)) << b;
    EXPECT_EQ(out, (ReceivedCharacter{42, static_cast<std::uint8_t>(b), true}));
    // Drops the 1 just taken, which would otherwise count as the first bit of the next code.
    reader.Reset();
  }
}

TEST(MfskVaricodeReader, TheIdlesOneAndZerosPrintNothing) {
  MfskVaricodeReader reader;
  ReceivedCharacter out;
  std::vector<bool> bits = {true};  // the idle after NUL
  bits.insert(bits.end(), 32, false);
  bits.push_back(true);  // and the next character's first bit
  int printed = 0;
  // Bit's result counts as 0 or 1, so any character printed along the way shows in the sum.
  for (const bool b : bits) printed += reader.Bit(b, 0, out);
  EXPECT_EQ(printed, 0);
}

std::vector<bool> RandomBits(std::size_t n, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<bool> bits(n);
  // vector<bool> hands out temporary proxies and not references, so `auto&` would not compile
  // here.
  for (auto&& b : bits) b = (random() & 1) != 0;
  return bits;
}

// Decodes soft pairs, returns the bits in order.
std::vector<bool> Viterbi(const std::vector<std::array<double, 2>>& pairs) {
  MfskViterbi viterbi;
  viterbi.Reset();
  std::vector<bool> out;
  for (const auto& p : pairs) {
    bool bit = false;
    std::uint64_t sample = 0;
    // Step gives a bit only once it has decided one, some steps behind the input. The stamps are
    // unused, hence the zeros.
    if (viterbi.Step(p[0], p[1], 0, bit, sample)) out.push_back(bit);
  }
  std::array<bool, MfskViterbi::kDepth> rest{};
  std::array<std::uint64_t, MfskViterbi::kDepth> samples{};
  // Flush brings out the bits still held, at most kDepth; only the first `n` places of `rest` are
  // filled.
  const int n = viterbi.Flush(rest, samples);
  out.insert(out.end(), rest.begin(), rest.begin() + n);
  return out;
}

TEST(MfskViterbi, MendsScatteredErrorsAndErasures) {
  // A rate of one in 33 is about 3 %. Errors flip a bit's sign, and erasures set it to 0, which
  // favours neither value.
  struct Case {
    const char* name;
    unsigned errorOneIn;    // coded bits, at random; 0 none
    unsigned erasureOneIn;  // coded bits, at random; 0 none
  };
  for (const Case& c : {Case{"clean", 0, 0}, Case{"3 % wrong", 33, 0}, Case{"25 % lost", 0, 4},
                        Case{"2 % wrong, 10 % lost", 50, 10}}) {
    SCOPED_TRACE(c.name);
    std::vector<bool> data = RandomBits(2000, 11);
    data.insert(data.end(), 10, false);  // the code's tail back to zero
    ConvolutionalEncoder encoder;
    std::mt19937 channel(17);
    std::vector<std::array<double, 2>> pairs;
    for (const bool b : data) {
      const int pair = encoder.Encode(b);
      // The high bit of the pair goes first: pair 2 becomes {1, -1}.
      std::array<double, 2> soft{(pair & 2) ? 1.0 : -1.0, (pair & 1) ? 1.0 : -1.0};
      for (double& s : soft) {
        // Testing the rate first avoids a division by zero and draws no random number for a fault
        // that is off. A bit hit by both faults ends up erased.
        if (c.errorOneIn > 0 && channel() % c.errorOneIn == 0) s = -s;
        if (c.erasureOneIn > 0 && channel() % c.erasureOneIn == 0) s = 0.0;
      }
      pairs.push_back(soft);
    }
    EXPECT_EQ(Viterbi(pairs), data);
  }
}

TEST(MfskDeinterleaver, UndoesTheInterleaverThirtySymbolsLate) {
  MfskInterleaver interleaver;
  MfskDeinterleaver deinterleaver;
  std::mt19937 random(3);
  std::vector<int> sent;
  std::vector<int> back;
  for (int n = 0; n < 500; ++n) {
    const int word = static_cast<int>(random() % 16);
    sent.push_back(word);
    const int out = interleaver.Interleave(word);
    MfskDeinterleaver::Bits soft{};
    // Soft bits go from the highest down: word 10, binary 1010, becomes 1, -1, 1, -1. The loop
    // below packs them back in the same order.
    for (int j = 0; j < 4; ++j) soft[static_cast<std::size_t>(j)] = ((out >> (3 - j)) & 1) ? 1.0 : -1.0;
    MfskDeinterleaver::Bits word4{};
    if (deinterleaver.Step(soft, word4)) {
      int w = 0;
      for (int j = 0; j < 4; ++j) w = w << 1 | (word4[static_cast<std::size_t>(j)] > 0 ? 1 : 0);
      back.push_back(w);
    }
  }
  // The deinterleaver answers false until its span has filled, so that many of the last words sent
  // never come out, and `back` must equal the front of `sent`.
  ASSERT_EQ(back.size(), sent.size() - kMfskInterleaveSpan);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), sent.begin()));
}

// Skips the detector and gives the decoder bare tone numbers, with the symbol's index as its
// stamp. Finish must run before the characters are taken.
std::string DecodeMfskTones(const std::vector<int>& tones) {
  MfskDecoder decoder;
  decoder.Reset();
  ReceivedCharacters out;
  EXPECT_TRUE(out.Allocate(4096));
  for (std::size_t n = 0; n < tones.size(); ++n) decoder.Tone(tones[n], n, out);
  decoder.Finish(out);
  return TextOf(TakeAll(out));
}

std::string Framed(const std::string& text) { return "\r\x02\r" + text + "\r\x04\r"; }

TEST(MfskRoundTrip, EveryByteThroughTheWholeCode) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(DecodeMfskTones(testkit::MfskTones(all)), Framed(all));
  // NUL is the idle: it goes out and prints nothing.
  EXPECT_EQ(DecodeMfskTones(testkit::MfskTones(std::string("A\0B", 3))), Framed("AB"));
}

TEST(MfskRoundTrip, MisreadTonesAreMended) {
  const std::string text = testkit::RandomText(300, 9);
  std::vector<int> tones = testkit::MfskTones(text);
  // The shift applied below is 1 to 15, never 0 or 16, so a changed tone always differs from the
  // one sent.
  std::mt19937 random(4);
  // One symbol in 16 read as another tone altogether.
  for (std::size_t n = 20; n < tones.size(); n += 16) tones[n] = static_cast<int>((tones[n] + 1 + random() % 15) % 16);
  EXPECT_EQ(DecodeMfskTones(tones), Framed(text));
}

TEST(OliviaBlock, EveryCharacterInEveryPlace) {
  for (const OliviaShape& shape : {kOlivia8_500, kOlivia16_500}) {
    // `m` is both the bits in a symbol and the characters in a block: 64 symbols carry `m`
    // characters.
    const int m = shape.BitsPerSymbol();
    for (int c = 0; c < 128; ++c) {
      std::vector<std::uint8_t> characters(static_cast<std::size_t>(m));
      // The step of 37 makes the characters of a block differ, and as `c` runs from 0 to 127 each
      // place meets every value. With c = 100, place 1 holds 137 % 128 = 9.
      for (int i = 0; i < m; ++i) characters[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((c + 37 * i) % 128);
      OliviaBlockWords words{};
      OliviaEncodeBlock(characters, words);
      OliviaSoftBlock soft{};
      for (int t = 0; t < 64; ++t) {
        const int tone = OliviaTone(words[static_cast<std::size_t>(t)]);
        std::array<double, 16> energy{};
        // All the energy on one tone stands for a perfect reception, so this checks the block code
        // alone. The array fits the larger shape, and the span below cuts it to the shape's tones.
        energy[static_cast<std::size_t>(tone)] = 1.0;
        const auto bits = OliviaSoftBits(std::span<const double>(energy.data(), static_cast<std::size_t>(shape.tones)), m);
        soft[static_cast<std::size_t>(t)] = bits;
      }
      std::vector<std::uint8_t> back(static_cast<std::size_t>(m));
      OliviaDecodeBlock(soft, m, back);
      ASSERT_EQ(back, characters) << shape.tones << " tones, " << c;
    }
  }
}

// The characters are taken right after the last tone, with no finishing call as in MFSK, so text
// shows only from blocks already complete.
std::string DecodeOliviaTones(const OliviaShape& shape, const std::vector<int>& tones) {
  OliviaDecoder decoder;
  decoder.Configure(shape);
  ReceivedCharacters out;
  EXPECT_TRUE(out.Allocate(4096));
  for (std::size_t n = 0; n < tones.size(); ++n) decoder.Tone(tones[n], n, out);
  return TextOf(TakeAll(out));
}

// Keeps the order of the bursts and drops the other steps, which carry no data for the decoder.
std::vector<int> BurstTones(const std::vector<OliviaStep>& steps) {
  std::vector<int> tones;
  for (const OliviaStep& s : steps) {
    if (s.kind == OliviaStep::Kind::kBurst) tones.push_back(s.tone);
  }
  return tones;
}

TEST(OliviaRoundTrip, EveryByteButTheEscapeItself) {
  std::string all;
  for (int b = 1; b < 256; ++b) {
    // NUL and 127 are left out, so the expected text is the sent one unchanged.
    if (b != 127) all += static_cast<char>(b);
  }
  for (const OliviaShape& shape : {kOlivia8_250, kOlivia8_500, kOlivia16_500}) {
    EXPECT_EQ(DecodeOliviaTones(shape, BurstTones(testkit::OliviaSteps(shape, all))), all) << shape.tones;
  }
}

TEST(OliviaRoundTrip, MisreadTonesAreMended) {
  const std::string text = testkit::RandomText(300, 21);
  for (const OliviaShape& shape : {kOlivia8_500, kOlivia16_500}) {
    std::vector<int> tones = BurstTones(testkit::OliviaSteps(shape, text));
    // Seeded anew for each shape, so the damage does not depend on the shape tested before.
    std::mt19937 random(8);
    // One symbol in 6 read as another tone altogether.
    for (std::size_t n = 0; n < tones.size(); n += 6) {
      // The shift is 1 to tones - 1, so the tone always changes, and the last modulo wraps it:
      // with 8 tones, tone 7 shifted by 1 becomes 0.
      tones[n] = static_cast<int>((tones[n] + 1 + random() % static_cast<unsigned>(shape.tones - 1)) % static_cast<unsigned>(shape.tones));
    }
    EXPECT_EQ(DecodeOliviaTones(shape, tones), text) << shape.tones;
  }
}

}  // namespace
}  // namespace tarnvik
