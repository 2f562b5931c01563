/*
 * Checks how ParseCommandLine turns an argument list into options, and how it refuses a bad one.
 * The tests hand it a list with a fresh CommandLine and error string, then compare either the
 * filled options or the start of the error text. Most are tables of cases walked by one loop, with
 * the arguments or value printed on failure to tell the rows apart. The mode and help tests take
 * their expectations from Modes() and OptionHelps(), so they follow those tables when a row is
 * added.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "signal/modes.h"

namespace tarnvik {
namespace {

// A file in the temporary directory that lasts as long as the object. The name holds only the
// process id, so two objects alive at once in one process would share a path: keep to one at a
// time.
struct TextFile {
  explicit TextFile(const std::string& bytes)
      : path((std::filesystem::temp_directory_path() / ("tarnvik-cl-" + std::to_string(::getpid()))).string()) {
    // The unnamed stream closes at the end of this statement, so the bytes are written out before
    // a parser opens the file. Binary mode keeps "\r\n" as it stands.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  ~TextFile() { std::remove(path.c_str()); }
  std::string path;
};

// Gives every option of the render form a value other than its default where one is known from the
// tests below, and sends the same file twice to one channel.
TEST(CommandLine, TheRenderFormFillsTheOptions) {
  TextFile text("CQ\r\n");
  CommandLine line;
  std::string error;
  ASSERT_TRUE(ParseCommandLine({"--headless", "--render", "--wav", "o.wav", "--duration", "2.5", "--rate",
                                "44100", "--mode", "qpsk", "--freq", "500", "--shift", "50", "--snr", "20",
                                "--callsign", "n0call", "--send", "3=" + text.path, "--send", "3=" + text.path},
                               line, error))
      << error;
  EXPECT_EQ(line.action, CommandLine::Action::kRender);
  const StationOptions& o = line.options;
  EXPECT_EQ(o.wavPath, "o.wav");
  EXPECT_EQ(o.durationSeconds, 2.5);
  EXPECT_EQ(o.settings.sampleRate, 44100);
  EXPECT_EQ(o.settings.operatorMode, MODE_QPSK);
  EXPECT_EQ(o.freqText, "500");
  EXPECT_EQ(o.shiftText, "50");
  EXPECT_EQ(o.settings.snrDb, 20.0);
  // The callsign was given in small letters and is stored in capitals.
  EXPECT_EQ(o.settings.callsign, "N0CALL");
  // A repeated --send for the same channel adds a second entry; it does not replace the first.
  ASSERT_EQ(o.sends.size(), 2u);
  // Channels count from 1 on the command line and from 0 in the options, so "3=" becomes 2.
  EXPECT_EQ(o.sends[1].channel, 2);
  EXPECT_EQ(o.sends[1].bytes, "CQ\r\n");
}

TEST(CommandLine, TheHeadlessFormTakesTheKeyLineAndThePhases) {
  CommandLine line;
  std::string error;
  ASSERT_TRUE(ParseCommandLine({"--headless", "--ptt", "HAMLIB:1035:/dev/ttyUSB0:9600", "--aligned-phases"}, line, error))
      << error;
  // The method word is stored in small letters, but the device path keeps its capitals, since file
  // names on Linux depend on case.
  EXPECT_EQ(line.options.pttText, "hamlib:1035:/dev/ttyUSB0:9600");
  EXPECT_EQ(line.options.settings.alignedPhases, 1);
  // A new object, so the defaults are not hidden by the values parsed above.
  CommandLine plain;
  ASSERT_TRUE(ParseCommandLine({"--headless"}, plain, error));
  EXPECT_EQ(plain.options.pttText, "none");
  EXPECT_EQ(plain.options.settings.alignedPhases, 0);
}

// The rows mix malformed values, values out of range, missing values and options that do not go
// together, such as --render without --headless or a render with --metrics. Several sit just past
// a limit whose accepted side is tested further down: 87601 ban hours here against 87600 there, a
// drive of -41 against -40.
TEST(CommandLine, BadArgumentsNameTheArgument) {
  const std::vector<std::vector<std::string>> cases = {
      {"--rate", "48000"},
      {"--mode", "rtty"},
      {"--freq", "-100"},
      {"--freq", "1e3"},
      {"--shift", ""},
      {"--snr", "loud"},
      {"--duration", "0", "--headless"},
      {"--headless", "--render", "--wav", "x.wav", "--duration", "1", "--send", "17=x"},
      {"--headless", "--render", "--wav", "x.wav", "--duration", "1", "--send", "1"},
      {"--headless", "--render", "--wav", "x.wav", "--duration", "1", "--send", "1=/nonexistent/file"},
      {"--headless", "--render", "--wav", "x.wav", "--duration", "1", "--start", "2026-13-01 00:00:00"},
      {"--render", "--wav", "x.wav", "--duration", "1"},
      {"--headless", "--render", "--duration", "1"},
      {"--callsign"},
      {"--bogus"},
      {"--ptt", "ptt"},
      {"--ptt", "rts:"},
      {"--ptt", "hamlib:x:/dev/ttyUSB0"},
      {"--headless", "--render", "--wav", "x.wav", "--duration", "1", "--ptt", "hamlib:1:"},
      {"--drive", "3"},
      {"--drive", "-41"},
      {"--drive", "-6.2"},
      {"--drive", "loud"},
      {"--telnet-port", "0"},
      {"--telnet-port", "65530"},
      {"--telnet-port", "six"},
      {"--telnet-bind", "localhost"},
      {"--telnet-bind", "300.1.1.1"},
      {"--ban-hours", "-1"},
      {"--ban-hours", "87601"},
      {"--ban-hours", "a day"},
      {"--ban-hours"},
      {"--metrics", "9100"},
      {"--metrics", "localhost:port"},
      {"--metrics", "[::1]:65536"},
      {"--metrics-token-file", ""},
      {"--headless", "--render", "--wav", "x.wav", "--duration", "1", "--metrics", "127.0.0.1:9100"},
  };
  for (const auto& args : cases) {
    CommandLine line;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(args, line, error)) << args[0];
    // The one line starts with the argument at fault.
    EXPECT_EQ(error.rfind("--", 0), 0u) << error;
    // The message has to fit on one line, so it must not contain a line break even at its end.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// Takes both ends of the range, 0 and -40, and a half step, -12.5; the table above refuses 3, -41
// and -6.2. Halves are exact in binary, so the doubles can be compared for equality.
TEST(CommandLine, TheDriveIsTakenInHalfDecibels) {
  for (const auto& [value, db] : std::vector<std::pair<std::string, double>>{{"0", 0.0}, {"-6", -6.0}, {"-12.5", -12.5}, {"-40", -40.0}}) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"--headless", "--drive", value}, line, error)) << error;
    EXPECT_EQ(line.options.settings.driveDb, db) << value;
  }
}

// Without options the base port is 6000 and the bind address is empty. A base of 0 means no telnet
// and comes from --no-telnet, as --telnet-port 0 is refused above.
TEST(CommandLine, TheTelnetPortsComeFromTheirOptions) {
  struct Case {
    std::vector<std::string> args;
    int base;
    const char* bind;
  };
  const Case cases[] = {
      {{"--headless"}, 6000, ""},
      {{"--headless", "--telnet-port", "7000"}, 7000, ""},
      {{"--headless", "--telnet-port", "65520"}, 65520, ""},
      {{"--telnet-bind", "127.0.0.1"}, 6000, "127.0.0.1"},
      {{"--telnet-bind", "::1", "--telnet-port", "2300"}, 2300, "::1"},
      {{"--headless", "--no-telnet"}, 0, ""},
  };
  for (const Case& c : cases) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(c.args, line, error)) << error;
    EXPECT_EQ(line.options.telnetPortBase, c.base) << c.args.back();
    EXPECT_EQ(line.options.telnetBind, c.bind) << c.args.back();
  }
}

// The address is kept as typed, brackets of an IPv6 host included. The last row shows that a token
// file is accepted without --metrics, here beside --web, and leaves the metrics address empty.
TEST(CommandLine, TheMetricsListenerAndItsTokenFileComeFromTheirOptions) {
  const struct {
    std::vector<std::string> args;
    const char* address;
    const char* tokenFile;
  } cases[] = {
      {{"--headless"}, "", ""},
      {{"--headless", "--metrics", "127.0.0.1:9100"}, "127.0.0.1:9100", ""},
      {{"--metrics", "[::1]:9100", "--metrics-token-file", "metrics.token"}, "[::1]:9100", "metrics.token"},
      {{"--headless", "--web", "127.0.0.1:8080", "--metrics-token-file", "/etc/t"}, "", "/etc/t"},
  };
  for (const auto& c : cases) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(c.args, line, error)) << error;
    EXPECT_EQ(line.options.metricsAddress, c.address) << c.args.back();
    EXPECT_EQ(line.options.metricsTokenFile, c.tokenFile) << c.args.back();
  }
}

// The default is 24 hours, and both limits are themselves accepted: 0 and 87600, which is 3650
// days.
TEST(CommandLine, TheBanTimeComesFromItsOption) {
  const struct {
    std::vector<std::string> args;
    int hours;
  } cases[] = {
      {{"--headless"}, 24},
      {{"--headless", "--ban-hours", "0"}, 0},
      {{"--ban-hours", "1"}, 1},
      {{"--headless", "--ban-hours", "87600"}, 87600},
  };
  for (const auto& c : cases) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(c.args, line, error)) << error;
    EXPECT_EQ(line.options.settings.banHours, c.hours) << c.args.back();
  }
  EXPECT_NE(std::string(UsageText()).find("[--ban-hours H]"), std::string::npos);
}

// A frequency plan that cannot work is refused before anything runs, naming the channel.
TEST(CommandLine, APlanThatCannotWorkIsRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* error;  // empty: accepted
  };
  // Channel n lies at the frequency plus (n - 1) times the shift, and the first channel that does
  // not fit is named: 3000 + 10 * 100 puts channel 11 at 4000 Hz. Where one option is left out,
  // the rows rely on defaults of 1000 Hz and 100 Hz. Channel 1 depends on the frequency alone, so
  // its error names --freq even when --shift is given too. In CW, 2475 puts channel 16 right on
  // the 3975 Hz limit and is refused, while 2474 passes.
  const Case cases[] = {
      {{"--freq", "0"}, "--freq: channel 1 at 0 Hz: channels must lie above 0 Hz and below 3970 Hz at 8000 samples per second"},
      {{"--freq", "100000"}, "--freq: channel 1 at 100000 Hz"},
      {{"--shift", "0"}, "--shift: Shift 0 puts all sixteen channels on one tone"},
      {{"--freq", "5000", "--shift", "200"}, "--freq: channel 1 at 5000 Hz"},
      {{"--freq", "3000", "--shift", "100"}, "--freq and --shift: channel 11 at 4000 Hz"},
      {{"--freq", "3900"}, "--freq: channel 2 at 4000 Hz"},
      {{"--shift", "300"}, "--shift: channel 11 at 4000 Hz"},
      {{"--rate", "44100", "--freq", "5000", "--shift", "200"}, ""},  // fits below 22035 Hz
      {{"--mode", "cw", "--freq", "2475"}, "--freq: channel 16 at 3975 Hz: channels must lie above 0 Hz and below 3975 Hz"},
      {{"--mode", "cw"}, ""},
      {{"--mode", "cw", "--freq", "2474"}, ""},
      {{"--headless", "--freq", "0"}, "--freq: channel 1 at 0 Hz"},
      {{"--headless", "--render", "--wav", "x.wav", "--duration", "1", "--shift", "0"}, "--shift: Shift 0"},
      {{"--list-cards", "--freq", "0"}, ""},  // nothing runs
  };
  for (const Case& c : cases) {
    CommandLine line;
    std::string error;
    const bool ok = ParseCommandLine(c.args, line, error);
    if (*c.error == 0) {
      EXPECT_TRUE(ok) << error;
    } else {
      EXPECT_FALSE(ok) << c.error;
      // Searching backwards from position 0 can match only at the start, so the expected text is a
      // prefix and a row may leave off the end of the message.
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
  }
}

// The short names and those ending in 31 give the same mode.
TEST(CommandLine, ModeNamesAreTakenInAnyCase) {
  const struct {
    const char* value;
    int mode;
  } cases[] = {
      {"bpsk", MODE_BPSK}, {"BPSK", MODE_BPSK}, {"Qpsk", MODE_QPSK},
      {"qPsK", MODE_QPSK}, {"CW", MODE_CW},     {"cW", MODE_CW},
      {"bpsk31", MODE_BPSK}, {"QPSK31", MODE_QPSK}, {"bPsK63", MODE_BPSK63},
      {"qpsk63", MODE_QPSK63}, {"BPSK125", MODE_BPSK125}, {"Qpsk125", MODE_QPSK125},
  };
  for (const auto& c : cases) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"--headless", "--mode", c.value}, line, error)) << c.value << ": " << error;
    EXPECT_EQ(line.options.settings.operatorMode, c.mode) << c.value;
  }
  // Also takes each name just as the mode table spells it, so a new row is covered without a
  // change here.
  for (const ModeRow& m : Modes()) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"--mode", m.name}, line, error)) << m.name << ": " << error;
    EXPECT_EQ(line.options.settings.operatorMode, m.code) << m.name;
  }
}

TEST(CommandLine, AnUnknownModeAndTheHelpListEveryMode) {
  CommandLine line;
  std::string error;
  ASSERT_FALSE(ParseCommandLine({"--mode", "psk"}, line, error));
  EXPECT_EQ(error.rfind("--mode: 'psk' is not ", 0), 0u) << error;
  const std::string last = Modes().back().name;
  // The 4 is the length of " or ", so this compares the very end of the message with the last
  // mode's name.
  EXPECT_EQ(error.substr(error.size() - last.size() - 4), " or " + last) << error;
  std::string bars;
  for (const ModeRow& m : Modes()) {
    EXPECT_NE(error.find(m.name), std::string::npos) << m.name << " missing from: " << error;
    // No bar goes before the first name; the usage must list the modes in table order, as in
    // "a|b|c".
    bars += (bars.empty() ? "" : "|") + std::string(m.name);
  }
  const std::string usage = UsageText();
  EXPECT_NE(usage.find("          [--mode " + bars + "] [--freq HZ]"), std::string::npos) << usage;
}

// --help has a line for every option it names, and each is one the parser takes: with a
// value where the line shows one.
TEST(CommandLine, TheHelpHasALineForEveryOptionWithItsDefault) {
  const std::string usage = UsageText();
  const auto options = OptionHelps();
  // A lower bound, so that an empty or cut-down list cannot pass by giving the loop nothing to
  // check.
  EXPECT_GE(options.size(), 20u);
  for (const OptionHelp& o : options) {
    SCOPED_TRACE(o.name);
    // The line break and two spaces make the option start a help line of its own; a mention inside
    // the synopsis or another option's text does not count.
    const std::string head = "\n  " + o.name + (o.value.empty() ? "" : " " + o.value);
    const auto at = usage.find(head);
    ASSERT_NE(at, std::string::npos);
    // Cuts out that one line without its breaks, so a default printed for another option cannot
    // satisfy the check below.
    const std::string line = usage.substr(at + 1, usage.find('\n', at + 1) - at - 1);
    if (!o.byDefault.empty()) {
      EXPECT_NE(line.find("(default: " + o.byDefault + ")"), std::string::npos) << line;
    }
    CommandLine parsed;
    std::string error;
    // The result is ignored on purpose: an option given alone may be refused for other reasons,
    // and only the wording of the error matters here.
    ParseCommandLine({o.name}, parsed, error);
    EXPECT_EQ(error.find("unknown argument"), std::string::npos) << error;
    // "needs a value", or the values where it takes more than one.
    const bool needsValue = error == o.name + ": needs a value" ||
                            error == o.name + ": needs a name and a channel mask (" + o.name + " " + o.value + ")";
    // Holds in both directions: an option shown with a value must ask for it, and one shown
    // without must not.
    EXPECT_EQ(needsValue, !o.value.empty()) << error;
  }
  // The default mode is read from fresh options and turned into its name, so the help is held to
  // the value the program really starts with.
  const ModeRow* mode = FindMode(StationOptions{}.settings.operatorMode);
  ASSERT_NE(mode, nullptr);
  EXPECT_NE(usage.find("(default: " + std::string(mode->name) + ")"), std::string::npos);
}

// The file is readable and the arguments are well formed, so its 200000 bytes are the reason for
// the refusal. It comes while parsing, before a render starts, and names the channel as the
// operator typed it.
TEST(CommandLine, AFileLargerThanAChannelQueueIsRefused) {
  TextFile big(std::string(200000, 'x'));
  CommandLine line;
  std::string error;
  EXPECT_FALSE(ParseCommandLine({"--headless", "--render", "--wav", "x.wav", "--duration", "1", "--send", "1=" + big.path},
                                line, error));
  EXPECT_NE(error.find("--send: channel 1"), std::string::npos) << error;
}

}  // namespace
}  // namespace tarnvik
