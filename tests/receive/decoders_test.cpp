// The decoders under the receivers, held against the transmitter's own tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "receive/morse_reader.h"
#include "receive/phase_steps.h"
#include "receive/psk_decoder.h"
#include "receive/varicode_reader.h"
#include "received_text.h"
#include "signal/morse.h"
#include "signal/symbol_sources.h"
#include "signal/varicode.h"

namespace tarnvik {
namespace {

using receivetest::TakeAll;

TEST(VaricodeReader, ReadsEveryByteFromItsCode) {
  VaricodeReader reader;
  for (int c = 0; c < 256; ++c) {
    const std::uint16_t code = Varicode()[static_cast<std::size_t>(c)];
    ReceivedCharacter out;
    for (int i = 0; i < VaricodeLength(code); ++i) {
      ASSERT_FALSE(reader.Bit((code & (0x8000u >> i)) != 0, 0, out)) << c << " ended early at bit " << i;
    }
    ASSERT_FALSE(reader.Bit(false, 0, out)) << c;
    ASSERT_TRUE(reader.Bit(false, 77, out)) << c;
    EXPECT_EQ(out, (ReceivedCharacter{77, static_cast<std::uint8_t>(c), true}));
  }
}

TEST(VaricodeReader, BitsOfNoCodeReadAsAGarbledCharacterAndTheNextIsReadAgain) {
  VaricodeReader reader;
  ReceivedCharacter out;
  for (int i = 0; i < 40; ++i) ASSERT_FALSE(reader.Bit(true, 0, out));  // longer than any code
  ASSERT_FALSE(reader.Bit(false, 0, out));
  ASSERT_TRUE(reader.Bit(false, 5, out));
  EXPECT_EQ(out, (ReceivedCharacter{5, '?', false}));
  // 'e' is 11.
  for (const bool bit : {true, true, false}) ASSERT_FALSE(reader.Bit(bit, 0, out));
  ASSERT_TRUE(reader.Bit(false, 9, out));
  EXPECT_EQ(out, (ReceivedCharacter{9, 'e', true}));
}

// Key states of one character, "." and "-": two slots a dot, six a dash, three up
// between, then up.
std::vector<bool> Keys(const std::string& elements) {
  std::vector<bool> keys(10, false);
  for (const char e : elements) {
    keys.insert(keys.end(), e == '.' ? 2 : 6, true);
    keys.insert(keys.end(), 3, false);
  }
  keys.insert(keys.end(), 10, false);
  return keys;
}

// The transmitter's groups, two bits each from the top: 01 dot, 10 dash.
std::string ElementsOf(std::uint16_t code) {
  std::string elements;
  for (int shift = 14; shift >= 0; shift -= 2) {
    const int group = (code >> shift) & 3;
    if (group != 1 && group != 2) break;
    elements += group == 1 ? '.' : '-';
  }
  return elements;
}

std::vector<ReceivedCharacter> Read(const std::vector<bool>& keys) {
  MorseReader reader;
  reader.Configure(1);
  ReceivedCharacters received;
  received.Allocate(keys.size() + 1);
  for (std::size_t i = 0; i < keys.size(); ++i) reader.Key(keys[i], i, received);
  reader.Finish(received);
  return TakeAll(received);
}

TEST(MorseReader, ReadsEveryCharacterFromItsCodeWhereItsLastElementEnds) {
  int characters = 0;
  for (int c = 33; c <= 90; ++c) {
    const std::uint16_t code = MorseCode(c);
    if (code == 0) continue;
    const std::vector<bool> keys = Keys(ElementsOf(code));
    const auto lastUp = static_cast<std::uint64_t>(keys.size() - 10 - 3);
    EXPECT_EQ(Read(keys), (std::vector<ReceivedCharacter>{{lastUp, static_cast<std::uint8_t>(c), true}}))
        << static_cast<char>(c);
    ++characters;
  }
  EXPECT_GE(characters, 26 + 10);
}

TEST(MorseReader, ElementsOfNoCharacterReadAsAGarbledOne) {
  for (const std::string elements : {"..--", ".........", "-------"}) {
    const std::vector<ReceivedCharacter> read = Read(Keys(elements));
    ASSERT_EQ(read.size(), 1u) << elements;
    EXPECT_EQ(read[0].byte, '?') << elements;
    EXPECT_FALSE(read[0].known) << elements;
  }
}

// The carrier stays up on a live channel: QPSK's bits come out a fixed number of steps
// after they went, with no end of the passage to wait for.
TEST(PskDecoder, QpskGivesItsBitsOutWhileTheCarrierStaysUp) {
  PskDecoder decoder;
  decoder.Configure(true);
  ReceivedCharacters received;
  received.Allocate(16);
  // A carrier that comes on, then 'e' (11) between zeros: 0 0 1 1 0 0, then idle zeros.
  // Step n is the code of the five newest bits.
  std::vector<bool> bits(8, false);
  bits.insert(bits.end(), {true, true, false, false});
  const int idle = QpskViterbi::kDepth + 2;
  bits.insert(bits.end(), static_cast<std::size_t>(idle), false);
  unsigned shift = 0;
  std::size_t at = 0;
  decoder.Step(kCarrierOnStep, at++, received);
  for (const bool bit : bits) {
    shift = ((shift << 1) | (bit ? 1u : 0u)) & 0x1F;
    decoder.Step(kQpskCode[shift], at++, received);
  }
  const std::vector<ReceivedCharacter> read = TakeAll(received);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].byte, 'e');
  EXPECT_EQ(read[0].sample, 1u + 8 + 4 - 1);  // the step of its second closing 0
}

}  // namespace
}  // namespace tarnvik
