/*
 * Runs HamlibPtt against the Hamlib library itself, mostly with its dummy rig, which needs no
 * hardware. Key(true) opens the rig and keys it, and Key(false) unkeys and releases it, so
 * ReadBack can only answer between the two. Failures come back as false with a text in the error
 * string.
 */
#include "ptt/hamlib_ptt.h"

#include <gtest/gtest.h>

#include <string>

#include "temp_dir.h"

namespace tarnvik {
namespace {

constexpr int kDummyRig = 1;
constexpr int kSerialRig = 1035;  // a Yaesu that talks over a serial port

TEST(HamlibPttTest, DummyRigKeysOnAndOffTwice) {
  HamlibPtt ptt(kDummyRig, "", 0);
  EXPECT_EQ(ptt.Describe(), "Hamlib rig 1");
  // The second cycle shows that the rig can be opened again after a release.
  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    std::string error;
    ASSERT_TRUE(ptt.Key(true, error)) << error;
    EXPECT_TRUE(ptt.Keyed());
    // Starts false, so a true afterwards must have come from ReadBack.
    bool rigKeyed = false;
    ASSERT_TRUE(ptt.ReadBack(rigKeyed, error)) << error;
    EXPECT_TRUE(rigKeyed);

    ASSERT_TRUE(ptt.Key(false, error)) << error;
    EXPECT_FALSE(ptt.Keyed());
    // Released after off: nothing left to ask.
    EXPECT_FALSE(ptt.ReadBack(rigKeyed, error));
    EXPECT_EQ(error, "Hamlib rig 1 is not open");
  }
}

TEST(HamlibPttTest, DummyRigTakesABaudRate) {
  HamlibPtt ptt(kDummyRig, "", 9600);
  std::string error;
  ASSERT_TRUE(ptt.Key(true, error)) << error;
  EXPECT_TRUE(ptt.Key(false, error)) << error;
}

TEST(HamlibPttTest, DestroyedWhileKeyed) {
  std::string error;
  auto ptt = std::make_unique<HamlibPtt>(kDummyRig, "", 0);
  ASSERT_TRUE(ptt->Key(true, error)) << error;
  ASSERT_TRUE(ptt->Keyed());
  // The destructor runs while the rig is still keyed; the test passes if that ends without a
  // crash.
  ptt.reset();
}

TEST(HamlibPttTest, OffWithoutOnSucceeds) {
  // No port is given and nothing was keyed, so off has nothing to release and still counts as
  // success.
  HamlibPtt ptt(kSerialRig, "", 0);
  std::string error;
  EXPECT_TRUE(ptt.Key(false, error));
  EXPECT_FALSE(ptt.Keyed());
}

TEST(HamlibPttTest, UnknownModelFails) {
  HamlibPtt ptt(999999, "", 0);
  std::string error;
  EXPECT_FALSE(ptt.Key(true, error));
  EXPECT_EQ(error, "unknown Hamlib rig model 999999");
  EXPECT_FALSE(ptt.Keyed());
}

// Hamlib retries the open for about two seconds, then gives up.
TEST(HamlibPttTest, MissingPortFailsWithOneLine) {
  TempDir dir;
  ASSERT_TRUE(dir.Valid());
  // The directory is freshly made and empty, so this port cannot exist.
  const std::string port = dir.File("ttyUSB0");
  HamlibPtt ptt(kSerialRig, port, 38400);
  std::string error;
  EXPECT_FALSE(ptt.Key(true, error));
  const std::string prefix = "Hamlib rig 1035 on " + port + ": ";
  EXPECT_EQ(error.substr(0, prefix.size()), prefix);
  // A reason must follow the prefix, and it may not contain a line break.
  EXPECT_GT(error.size(), prefix.size());
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  EXPECT_FALSE(ptt.Keyed());
}

}  // namespace
}  // namespace tarnvik
