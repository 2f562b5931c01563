/*
 * Tests SerialModemLines on what a machine without a serial port can offer: a missing path, a
 * plain file and a pseudo-terminal. It then goes through MakePttLine to check that the complete
 * key line ends unkeyed on success and on failure. The last test needs a real port and is skipped
 * unless the environment names one.
 */
#include "ptt/modem_lines.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "ptt/ptt_line.h"
#include "temp_dir.h"

namespace tarnvik {
namespace {

TEST(SerialModemLinesTest, MissingPortNamesPortAndReason) {
  TempDir dir;
  ASSERT_TRUE(dir.Valid());
  const std::string port = dir.File("ttyUSB9");
  SerialModemLines lines;
  std::string error;
  EXPECT_FALSE(lines.Open(port, error));
  // The reason is the system's own text for ENOENT, so the message is fixed to the letter.
  EXPECT_EQ(error, "cannot open " + port + ": No such file or directory");
}

TEST(SerialModemLinesTest, SetWithoutOpenFails) {
  SerialModemLines lines;
  std::string error;
  EXPECT_FALSE(lines.Set(ModemLines::kRts, true, error));
  EXPECT_FALSE(error.empty());
}

// A plain file opens like a port but has no modem lines: every Set must fail, naming
// the line, the direction and the port.
TEST(SerialModemLinesTest, FileWithoutModemLinesFailsEverySet) {
  TempDir dir;
  ASSERT_TRUE(dir.Valid());
  const std::string port = dir.File("not_a_tty");
  // The temporary stream closes at the end of this statement, so the file exists before Open is
  // called.
  std::ofstream(port) << "x";
  SerialModemLines lines;
  std::string error;
  ASSERT_TRUE(lines.Open(port, error)) << error;
  const struct {
    ModemLines::Line line;
    bool on;
    const char* prefix;
  } cases[] = {{ModemLines::kRts, true, "cannot set RTS on "},
               {ModemLines::kRts, false, "cannot clear RTS on "},
               {ModemLines::kDtr, true, "cannot set DTR on "},
               {ModemLines::kDtr, false, "cannot clear DTR on "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    // Cleared each time, so that a message from the previous case cannot satisfy the check.
    error.clear();
    EXPECT_FALSE(lines.Set(c.line, c.on, error));
    // This is the system's text for ENOTTY, which a modem-line ioctl on a plain file returns.
    EXPECT_EQ(error, c.prefix + port + ": Inappropriate ioctl for device");
  }
  lines.Close();
  // Closing a second time must do no harm.
  lines.Close();
}

// Owns the master side of a pseudo-terminal and gives out the path of its slave side, which works
// like a port only while the master is open. Copying is disabled because two copies would close
// the same descriptor.
class PseudoTerminal {
 public:
  PseudoTerminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY)) {
    // The slave can be opened only after grantpt and unlockpt have succeeded. If a step fails, the
    // path stays empty, and the tests check for that first.
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
      const char* name = ::ptsname(master_);
      // ptsname may reuse its buffer on the next call, so the name is copied.
      if (name != nullptr) slave_ = name;
    }
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal() {
    if (master_ >= 0) ::close(master_);
  }
  const std::string& Slave() const { return slave_; }

 private:
  int master_;
  std::string slave_;
};

// A pty may or may not accept the modem-line ioctl; either way it must return, and a
// failure must say which port.
TEST(SerialModemLinesTest, PseudoTerminalReturnsCleanly) {
  // Declared before lines, so the master outlives the descriptor opened on the slave.
  PseudoTerminal pty;
  ASSERT_FALSE(pty.Slave().empty());
  SerialModemLines lines;
  std::string error;
  ASSERT_TRUE(lines.Open(pty.Slave(), error)) << error;
  for (ModemLines::Line line : {ModemLines::kRts, ModemLines::kDtr}) {
    for (bool on : {true, false}) {
      error.clear();
      if (!lines.Set(line, on, error)) {
        EXPECT_NE(error.find(pty.Slave()), std::string::npos) << error;
      }
    }
  }
  lines.Close();
}

TEST(SerialModemLinesTest, RealLineOnPseudoTerminalEndsUnkeyed) {
  PseudoTerminal pty;
  ASSERT_FALSE(pty.Slave().empty());
  for (const char* method : {"rts:", "dtr:"}) {
    SCOPED_TRACE(method);
    PttSetting setting;
    std::string error;
    ASSERT_TRUE(ParsePttSetting(method + pty.Slave(), setting, error)) << error;
    std::unique_ptr<PttLine> ptt = MakePttLine(setting);
    // Whether keying works depends on the pty driver, so both outcomes are accepted: a key that
    // can be released again, or an error that names the port.
    if (ptt->Key(true, error)) {
      EXPECT_TRUE(ptt->Keyed());
      EXPECT_TRUE(ptt->Key(false, error)) << error;
    } else {
      EXPECT_NE(error.find(pty.Slave()), std::string::npos) << error;
    }
    EXPECT_FALSE(ptt->Keyed());
  }
}

TEST(SerialModemLinesTest, RealLineOnMissingPortFailsUnkeyed) {
  TempDir dir;
  ASSERT_TRUE(dir.Valid());
  const std::string port = dir.File("ttyS9");
  std::unique_ptr<PttLine> ptt = MakePttLine({PttSetting::Method::kDtr, 0, port, 0});
  std::string error;
  EXPECT_FALSE(ptt->Key(true, error));
  EXPECT_EQ(error, "cannot open " + port + ": No such file or directory");
  EXPECT_FALSE(ptt->Keyed());
  // The failed open left nothing keyed, so off succeeds without a port.
  EXPECT_TRUE(ptt->Key(false, error));
}

// A real serial port: opt-in, because whatever hangs on the port of the machine running
// the tests would be keyed. TARNVIK_SERIAL_PORT=/dev/ttyS0 with nothing attached.
TEST(SerialModemLinesTest, ARealSerialPortFollowsTheKey) {
  const char* port = getenv("TARNVIK_SERIAL_PORT");
  // An empty value counts as unset.
  if (port == nullptr || *port == 0) GTEST_SKIP() << "set TARNVIK_SERIAL_PORT to a serial port with nothing attached";
  // A second descriptor reads the lines back while the key line holds the port.
  const int probe = open(port, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(probe, 0) << port;
  // Reads the current state of all modem lines as a bit mask, from which each case picks its own
  // bit.
  auto lineBits = [probe] {
    int bits = 0;
    EXPECT_EQ(ioctl(probe, TIOCMGET, &bits), 0);
    return bits;
  };
  struct Case {
    PttSetting::Method method;
    int bit;
  };
  for (const Case c : {Case{PttSetting::Method::kRts, TIOCM_RTS}, Case{PttSetting::Method::kDtr, TIOCM_DTR}}) {
    SCOPED_TRACE(c.bit);
    std::unique_ptr<PttLine> ptt = MakePttLine({c.method, 0, port, 0});
    std::string error;
    ASSERT_TRUE(ptt->Key(true, error)) << error;
    EXPECT_NE(lineBits() & c.bit, 0);
    ASSERT_TRUE(ptt->Key(false, error)) << error;
    // The probe still has the port open, so the key line's close is not the last one and the drop
    // seen here does not come from a hang-up on last close.
    EXPECT_EQ(lineBits() & c.bit, 0);
  }
  close(probe);
}

}  // namespace
}  // namespace tarnvik
