/*
 * Checks that MakePttLine turns each kind of parsed setting into a line with the right
 * description, and that the two methods without hardware simply follow Key.
 */
#include "ptt/ptt_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tarnvik {
namespace {

TEST(PttLineTest, EveryMethodDescribesItself) {
  const struct {
    const char* setting;
    const char* description;
  } cases[] = {
      {"none", "none"},
      {"vox", "VOX"},
      {"hamlib:1:", "Hamlib rig 1"},
      {"hamlib:1035:/dev/ttyUSB0:9600", "Hamlib rig 1035 on /dev/ttyUSB0"},
      {"rts:/dev/ttyS0", "RTS on /dev/ttyS0"},
      {"dtr:/dev/ttyUSB0", "DTR on /dev/ttyUSB0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    PttSetting setting;
    std::string error;
    // MakePttLine is only given a setting that parsed, so a parse failure ends the test here.
    ASSERT_TRUE(ParsePttSetting(c.setting, setting, error)) << error;
    std::unique_ptr<PttLine> ptt = MakePttLine(setting);
    ASSERT_NE(ptt, nullptr);
    EXPECT_EQ(ptt->Describe(), c.description);
    // Building a line does not key it; that takes a call to Key.
    EXPECT_FALSE(ptt->Keyed());
  }
}

TEST(PttLineTest, NoneAndVoxFollowTheCalls) {
  for (PttSetting::Method method : {PttSetting::Method::kNone, PttSetting::Method::kVox}) {
    std::unique_ptr<PttLine> ptt = MakePttLine({method, 0, "", 0});
    SCOPED_TRACE(ptt->Describe());
    std::string error;
    // With no model or port to fail on, Key succeeds both ways, Keyed repeats the last call and
    // the error stays empty.
    EXPECT_TRUE(ptt->Key(true, error));
    EXPECT_TRUE(ptt->Keyed());
    EXPECT_TRUE(ptt->Key(false, error));
    EXPECT_FALSE(ptt->Keyed());
    EXPECT_TRUE(error.empty());
  }
}

}  // namespace
}  // namespace tarnvik
