// The published test vectors of RTTY, MFSK and Olivia, reproduced from the coders.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "bulletin_synth.h"
#include "signal/olivia_fec.h"

namespace tarnvik {
namespace {

// A passage's codes read back from its keying: lead-in mark, then per character a start
// bit, five data bits (least significant first) and a stop.
std::vector<int> CodesOf(const std::vector<RttyStretch>& stretches) {
  std::vector<int> codes;
  std::size_t i = 0;
  EXPECT_EQ(stretches.at(0).key, RttyKey::kMark);
  EXPECT_EQ(stretches.at(0).samples8k, kRttyLeadInSamples8k);
  for (i = 1; i + 7 <= stretches.size(); i += 7) {
    EXPECT_EQ(stretches[i].key, RttyKey::kSpace);
    EXPECT_EQ(stretches[i].samples8k, kRttyBitSamples8k);
    int code = 0;
    for (int bit = 0; bit < 5; ++bit) {
      EXPECT_EQ(stretches[i + 1 + static_cast<std::size_t>(bit)].samples8k, kRttyBitSamples8k);
      if (stretches[i + 1 + static_cast<std::size_t>(bit)].key == RttyKey::kMark) code |= 1 << bit;
    }
    EXPECT_EQ(stretches[i + 6].key, RttyKey::kMark);
    EXPECT_EQ(stretches[i + 6].samples8k, kRttyStopSamples8k);
    codes.push_back(code);
  }
  EXPECT_EQ(stretches.size(), i + 1) << "one silent tail after the last character";
  EXPECT_EQ(stretches.back().key, RttyKey::kOff);
  EXPECT_EQ(stretches.back().samples8k, kRttyTailSamples8k);
  return codes;
}

TEST(BulletinVectors, RttyCallFramedWithTheShiftRules) {
  // LTRS LTRS C Q sp D E sp N FIGS 0 LTRS C A L L sp FIGS 7 3 CR LF
  const std::vector<int> expected = {0x1F, 0x1F, 0x0E, 0x17, 0x04, 0x09, 0x01, 0x04, 0x0C, 0x1B, 0x16,
                                     0x1F, 0x0E, 0x03, 0x12, 0x12, 0x04, 0x1B, 0x07, 0x01, 0x08, 0x02};
  EXPECT_EQ(CodesOf(testkit::RttyStretches("CQ DE N0CALL 73")), expected);
}

std::string Hex(const std::vector<int>& tones) {
  std::string s;
  for (const int t : tones) s += "0123456789ABCDEF"[t];
  return s;
}

TEST(BulletinVectors, MfskCqWithTheFullFrameIs107Tones) {
  EXPECT_EQ(Hex(testkit::MfskTones("CQ")),
            "000000000000000000F000F0FF0F8FF870877073B303C380D0ECCBA3906422536331130013302010001100100000000000000000000");
}

std::string BlockTones(std::vector<std::uint8_t> characters) {
  OliviaBlockWords words{};
  OliviaEncodeBlock(characters, words);
  std::vector<int> tones;
  for (const std::uint8_t w : words) tones.push_back(OliviaTone(w));
  return Hex(tones);
}

TEST(BulletinVectors, OliviaBlocks) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> characters;
    const char* tones;
  };
  const Case cases[] = {
      {"8 tones, C Q space", {'C', 'Q', ' '}, "7643444746543351627503060115556563046773442257505344104541771350"},
      {"8 tones, NUL C NUL", {0, 'C', 0}, "0767671310204275201746134622170703637761741737377545414632713551"},
      {"16 tones, C Q space D", {'C', 'Q', ' ', 'D'}, "B68788B28D98F34C3A4DC70CCCC42E1DD608AAA148A9BF9652BE61BB43DDD340"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BlockTones(c.characters), c.tones);
  }
}

// The passage's first block is NUL, the first character, NUL: the second vector, right
// after the four edge tones.
TEST(BulletinVectors, OliviaPassageOpensWithTheEdgeTonesAndTheFirstBlock) {
  for (const OliviaShape& shape : {kOlivia8_250, kOlivia8_500}) {
    const std::vector<OliviaStep> steps = testkit::OliviaSteps(shape, "CQ");
    ASSERT_GT(steps.size(), 4u + kOliviaBlockSymbols);
    for (int i = 0; i < kOliviaEdgeTones; ++i) {
      EXPECT_EQ(steps[static_cast<std::size_t>(i)].kind, OliviaStep::Kind::kEdgeTone);
      EXPECT_EQ(steps[static_cast<std::size_t>(i)].tone, i % 2);
      EXPECT_EQ(steps[static_cast<std::size_t>(i)].samples8k, kOliviaEdgeToneSamples8k);
    }
    std::vector<int> tones;
    for (std::size_t i = 4; i < 4 + kOliviaBlockSymbols; ++i) {
      EXPECT_EQ(steps[i].kind, OliviaStep::Kind::kBurst);
      EXPECT_EQ(steps[i].samples8k, shape.HopSamples8k());
      tones.push_back(steps[i].tone);
    }
    EXPECT_EQ(Hex(tones), "0767671310204275201746134622170703637761741737377545414632713551");
  }
}

}  // namespace
}  // namespace tarnvik
