/*
 * Checks the text form of a PTT setting in both directions. Good texts must parse to the listed
 * fields, format to one canonical spelling, and survive a second parse unchanged. Bad texts must
 * be refused with an exact message and leave the caller's setting as it was.
 */
#include "ptt/ptt_setting.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnvik {
namespace {

using Method = PttSetting::Method;

struct GoodCase {
  const char* text;
  PttSetting setting;
  const char* canonical;
};

// Method names match in either case and are written back in lower case. An absent baud rate is 0
// and is not written, while hamlib keeps its second colon, so "hamlib:1" comes back as
// "hamlib:1:". A last number is the baud rate after /dev/ttyUSB0 but stays part of the port after
// localhost.
const GoodCase kGood[] = {
    {"none", {Method::kNone, 0, "", 0}, "none"},
    {"NONE", {Method::kNone, 0, "", 0}, "none"},
    {"vox", {Method::kVox, 0, "", 0}, "vox"},
    {"Vox", {Method::kVox, 0, "", 0}, "vox"},
    {"hamlib:1:/dev/ttyUSB0:9600", {Method::kHamlib, 1, "/dev/ttyUSB0", 9600},
     "hamlib:1:/dev/ttyUSB0:9600"},
    {"hamlib:1:", {Method::kHamlib, 1, "", 0}, "hamlib:1:"},
    {"hamlib:1", {Method::kHamlib, 1, "", 0}, "hamlib:1:"},
    {"HamLib:1035:/dev/ttyUSB0", {Method::kHamlib, 1035, "/dev/ttyUSB0", 0},
     "hamlib:1035:/dev/ttyUSB0"},
    {"hamlib:1::4800", {Method::kHamlib, 1, "", 4800}, "hamlib:1::4800"},
    // rigctld over the network: the address keeps its colon.
    {"hamlib:2:localhost:4532", {Method::kHamlib, 2, "localhost:4532", 0}, "hamlib:2:localhost:4532"},
    {"hamlib:2:[::1]:4532", {Method::kHamlib, 2, "[::1]:4532", 0}, "hamlib:2:[::1]:4532"},
    {"hamlib:3073:/dev/ttyACM0:115200", {Method::kHamlib, 3073, "/dev/ttyACM0", 115200},
     "hamlib:3073:/dev/ttyACM0:115200"},
    {"rts:/dev/ttyS0", {Method::kRts, 0, "/dev/ttyS0", 0}, "rts:/dev/ttyS0"},
    {"RTS:/dev/ttyS0", {Method::kRts, 0, "/dev/ttyS0", 0}, "rts:/dev/ttyS0"},
    {"dtr:/dev/ttyUSB1", {Method::kDtr, 0, "/dev/ttyUSB1", 0}, "dtr:/dev/ttyUSB1"},
};

TEST(PttSettingTest, AcceptsEveryGoodFormAndFormatsItBack) {
  for (const GoodCase& c : kGood) {
    SCOPED_TRACE(c.text);
    PttSetting setting;
    std::string error;
    ASSERT_TRUE(ParsePttSetting(c.text, setting, error)) << error;
    EXPECT_EQ(setting, c.setting);
    EXPECT_EQ(FormatPttSetting(setting), c.canonical);

    // The canonical text may differ from the input, so it is parsed again to show that formatting
    // lost nothing.
    PttSetting again;
    ASSERT_TRUE(ParsePttSetting(FormatPttSetting(setting), again, error)) << error;
    EXPECT_EQ(again, setting);
  }
}

struct BadCase {
  const char* text;
  const char* error;
};

// Numbers must be plain decimal digits above zero: a sign, a leading space, a hex prefix or
// trailing letters are all refused, and so is 99999999999, which does not fit a 32-bit int. A
// trailing colon after the port promises a baud rate and fails without one. Unknown methods are
// quoted as typed, known ones are named in lower case.
const BadCase kBad[] = {
    {"", "PTT method missing"},
    {":/dev/ttyS0", "PTT method missing"},
    {"foo", "unknown PTT method \"foo\""},
    {"Foo:/dev/ttyS0", "unknown PTT method \"Foo\""},
    {"none:x", "none takes no settings"},
    {"vox:", "vox takes no settings"},
    {"hamlib", "rig model must be a positive number"},
    {"hamlib:", "rig model must be a positive number"},
    {"hamlib::/dev/ttyS0", "rig model must be a positive number"},
    {"hamlib:0:", "rig model must be a positive number"},
    {"hamlib:-3:", "rig model must be a positive number"},
    {"hamlib:+1:", "rig model must be a positive number"},
    {"hamlib: 1:", "rig model must be a positive number"},
    {"hamlib:1x:", "rig model must be a positive number"},
    {"hamlib:0x10:", "rig model must be a positive number"},
    {"hamlib:99999999999:", "rig model must be a positive number"},
    {"hamlib:1:/dev/ttyS0:", "baud rate must be a positive number"},
    {"hamlib:1:/dev/ttyS0:0", "baud rate must be a positive number"},
    {"hamlib:1:/dev/ttyS0:-9600", "baud rate must be a positive number"},
    {"hamlib:1:/dev/ttyS0:fast", "baud rate must be a positive number"},
    {"hamlib:1:/dev/ttyS0:9600baud", "baud rate must be a positive number"},
    {"hamlib:1:/dev/ttyS0:9600:8", "too many fields for hamlib"},
    {"rts", "serial port missing"},
    {"rts:", "serial port missing"},
    {"DTR:", "serial port missing"},
    {"rts:/dev/ttyS0:x", "too many fields for rts"},
};

TEST(PttSettingTest, RejectsEveryBadFormNamingTheFaultAndLeavesTheSettingAlone) {
  // Neither the default nor what any bad text names, since its port is ttyS1, so even a partly
  // written result would show.
  const PttSetting before{Method::kRts, 0, "/dev/ttyS1", 0};
  for (const BadCase& c : kBad) {
    SCOPED_TRACE(c.text);
    // Each case starts from a new copy, so one failure cannot carry over into the next.
    PttSetting setting = before;
    std::string error;
    EXPECT_FALSE(ParsePttSetting(c.text, setting, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(setting, before);
  }
}

}  // namespace
}  // namespace tarnvik
