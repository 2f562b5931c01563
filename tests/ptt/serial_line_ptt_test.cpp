/*
 * Runs SerialLinePtt on a fake set of modem lines and compares the exact order of open, set, clear
 * and close calls. Each case plays a list of Key calls, checks result, Keyed and error after each
 * one, then destroys the line and compares the whole log. Failures are injected by the position of
 * a Set call, counted from zero over the life of the fake.
 */
#include "ptt/serial_line_ptt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarnvik {
namespace {

using Log = std::vector<std::string>;

// Stands in for the modem-line ioctl; the log outlives the line so the destructor's calls
// can be checked too.
class FakeModemLines : public ModemLines {
 public:
  FakeModemLines(std::shared_ptr<Log> log, std::string openError, std::vector<int> failingSets)
      : log_(std::move(log)), openError_(std::move(openError)), failingSets_(std::move(failingSets)) {}

  bool Open(const std::string& port, std::string& error) override {
    // Logged before the outcome is decided, so failed attempts appear in the log as well; Set does
    // the same.
    log_->push_back("open " + port);
    if (openError_.empty()) return true;
    error = openError_;
    return false;
  }
  bool Set(Line line, bool on, std::string& error) override {
    log_->push_back(std::string(on ? "set " : "clear ") + (line == kRts ? "RTS" : "DTR"));
    // Clearing counts as well as setting, and the count runs on when the port is reopened. A plain
    // on and off uses 0 for the clear after open, 1 for the set and 2 for the clear at unkeying.
    const int index = sets_++;
    if (std::find(failingSets_.begin(), failingSets_.end(), index) == failingSets_.end()) {
      return true;
    }
    error = "fake set failed";
    return false;
  }
  void Close() override { log_->push_back("close"); }

 private:
  std::shared_ptr<Log> log_;
  std::string openError_;
  std::vector<int> failingSets_;
  int sets_ = 0;
};

// One Key call with its expected return value, the Keyed state after it and the error text, which
// stays empty on success.
struct Step {
  bool on;
  bool ok;
  bool keyedAfter;
  const char* error = "";
};

struct Case {
  const char* name;
  ModemLines::Line line;
  const char* openError;
  std::vector<int> failingSets;  // indices of the Set calls that fail
  std::vector<Step> steps;
  Log log;  // including what the destructor does
};

// Keying a closed line opens the port, clears the line and then sets it; a failure on the way
// closes the port again, unless the open itself failed. Once keyed, a failed Set leaves both port
// and key as they were, so a later off or the destructor can try again. For example, with failing
// index 2 the first unkey fails, the next attempt is index 3 and succeeds, and the log shows
// "clear RTS" twice before "close".
const Case kCases[] = {
    {"on then off",
     ModemLines::kRts,
     "",
     {},
     {{true, true, true}, {false, true, false}},
     {"open /dev/ttyS0", "clear RTS", "set RTS", "clear RTS", "close"}},
    {"DTR drives DTR only",
     ModemLines::kDtr,
     "",
     {},
     {{true, true, true}, {false, true, false}},
     {"open /dev/ttyS0", "clear DTR", "set DTR", "clear DTR", "close"}},
    {"two cycles open the port twice",
     ModemLines::kRts,
     "",
     {},
     {{true, true, true}, {false, true, false}, {true, true, true}, {false, true, false}},
     {"open /dev/ttyS0", "clear RTS", "set RTS", "clear RTS", "close", "open /dev/ttyS0",
      "clear RTS", "set RTS", "clear RTS", "close"}},
    {"on while on does not drop the line",
     ModemLines::kRts,
     "",
     {},
     {{true, true, true}, {true, true, true}, {false, true, false}},
     {"open /dev/ttyS0", "clear RTS", "set RTS", "set RTS", "clear RTS", "close"}},
    {"off while closed does nothing", ModemLines::kRts, "", {}, {{false, true, false}}, {}},
    {"open failure",
     ModemLines::kRts,
     "fake open failed",
     {},
     {{true, false, false, "fake open failed"}},
     {"open /dev/ttyS0"}},
    {"clearing after open fails",
     ModemLines::kRts,
     "",
     {0},
     {{true, false, false, "fake set failed"}},
     {"open /dev/ttyS0", "clear RTS", "close"}},
    {"setting after open fails",
     ModemLines::kRts,
     "",
     {1},
     {{true, false, false, "fake set failed"}, {false, true, false}},
     {"open /dev/ttyS0", "clear RTS", "set RTS", "close"}},
    {"a failed unkey keeps the port for a retry",
     ModemLines::kRts,
     "",
     {2},
     {{true, true, true}, {false, false, true, "fake set failed"}, {false, true, false}},
     {"open /dev/ttyS0", "clear RTS", "set RTS", "clear RTS", "clear RTS", "close"}},
    {"a failed unkey keeps the port for the destructor",
     ModemLines::kRts,
     "",
     {2},
     {{true, true, true}, {false, false, true, "fake set failed"}},
     {"open /dev/ttyS0", "clear RTS", "set RTS", "clear RTS", "clear RTS", "close"}},
    {"the destructor closes even when unkeying keeps failing",
     ModemLines::kRts,
     "",
     {2, 3},
     {{true, true, true}, {false, false, true, "fake set failed"}},
     {"open /dev/ttyS0", "clear RTS", "set RTS", "clear RTS", "clear RTS", "close"}},
    {"a failed set while keyed keeps the port and the key",
     ModemLines::kRts,
     "",
     {2},
     {{true, true, true}, {true, false, true, "fake set failed"}, {false, true, false}},
     {"open /dev/ttyS0", "clear RTS", "set RTS", "set RTS", "clear RTS", "close"}},
    {"destroyed while keyed unkeys and closes",
     ModemLines::kDtr,
     "",
     {},
     {{true, true, true}},
     {"open /dev/ttyS0", "clear DTR", "set DTR", "clear DTR", "close"}},
};

TEST(SerialLinePttTest, DrivesTheModemLinesInOrder) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto log = std::make_shared<Log>();
    {
      // The line owns the fake and both are gone at the end of this inner block, so the log read
      // after it includes the destructor's calls.
      SerialLinePtt ptt(std::make_unique<FakeModemLines>(log, c.openError, c.failingSets), c.line,
                        "/dev/ttyS0");
      for (size_t i = 0; i < c.steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const Step& step = c.steps[i];
        // A new string for each step, so a message left from an earlier failure cannot pass for
        // this one's.
        std::string error;
        EXPECT_EQ(ptt.Key(step.on, error), step.ok);
        EXPECT_EQ(ptt.Keyed(), step.keyedAfter);
        EXPECT_EQ(error, step.error);
      }
    }
    // Comparing the full list also catches extra calls, such as a second close or a clear on a
    // port that was never opened.
    EXPECT_EQ(*log, c.log);
  }
}

TEST(SerialLinePttTest, DescribesLineAndPort) {
  auto log = std::make_shared<Log>();
  EXPECT_EQ(SerialLinePtt(std::make_unique<FakeModemLines>(log, "", std::vector<int>{}), ModemLines::kRts,
                          "/dev/ttyS0")
                .Describe(),
            "RTS on /dev/ttyS0");
  EXPECT_EQ(SerialLinePtt(std::make_unique<FakeModemLines>(log, "", std::vector<int>{}), ModemLines::kDtr,
                          "/dev/ttyUSB0")
                .Describe(),
            "DTR on /dev/ttyUSB0");
  // The temporaries are already destroyed here, so an empty log shows that building, describing
  // and destroying an unkeyed line never touches the port.
  EXPECT_TRUE(log->empty());
}

}  // namespace
}  // namespace tarnvik
