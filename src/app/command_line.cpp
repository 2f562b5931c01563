/*
 * Turns the arguments after the program name into a CommandLine, and builds the option list and
 * usage text. Parsing has two stages: a loop stores each option's value and notes which flags
 * appeared, then checks that need the whole line choose the action and refuse bad combinations, so
 * options may come in any order. Options that belong to the station settings are looked up in the
 * settings description, which also feeds the help. The others are named here in three places that
 * must agree: kValued, the help list and the parser's chain of branches.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <map>
#include <sstream>

#include "channel/preload.h"
#include "engine/frequency_plan.h"
#include "signal/channel_queue.h"
#include "signal/modes.h"
#include "web/web_users.h"

namespace tarnvik {
namespace {

// Accepts a decimal number only if it fills the string to its end and lies within low to high,
// both included. On failure out keeps its old value.
bool ParseInt(const std::string& s, long low, long high, int& out) {
  if (s.empty()) return false;
  // strtol sets errno on overflow but never clears it, so an error left by an earlier call would
  // otherwise refuse a good number.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  // The range is tested while the value is still a long, so the narrowing cast below cannot change
  // it as long as the caller's bounds fit an int.
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  out = static_cast<int>(v);
  return true;
}

bool ParseReal(const std::string& s, double& out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // strtod also reads "inf" and "nan" as numbers; the isfinite test turns them away, so callers
  // need only compare ranges.
  if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool ValidStart(const std::string& s) {
  std::tm tm{};
  std::istringstream in(s);
  in >> std::get_time(&tm, "%Y-%m-%d %H:%M:%S");
  // The order matters: get_time may already have reached the end of the text, and peek on such a
  // stream sets the fail bit. Testing fail first keeps a complete time valid, while peek catches
  // anything after the seconds.
  return !in.fail() && in.peek() == std::char_traits<char>::eof();
}

bool ReadFile(const std::string& path, std::string& bytes, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // errno is read at once, before another library call can overwrite it.
    why = std::strerror(errno);
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    why = "read error";
    return false;
  }
  return true;
}

// The options that take a value, besides the settings'.
const char* const kValued[] = {"--workdir", "--wav", "--duration", "--start", "--send"};

// Returns null for a name without leading dashes, for an unknown name and for a setting that has
// no command line option, so one test in the parser covers all three.
const SettingDescription* SettingOption(const std::string& name) {
  if (name.rfind("--", 0) != 0) return nullptr;
  const SettingDescription* setting = FindSetting(QString::fromStdString(name));
  return setting && setting->option ? setting : nullptr;
}

// The parser asks this before it looks at the option itself. A new option with a value that is not
// a setting must be added to kValued, or its value would be read as the next argument.
bool TakesValue(const std::string& name) {
  if (const SettingDescription* setting = SettingOption(name)) return !setting->IsSwitch();
  return std::any_of(std::begin(kValued), std::end(kValued), [&](const char* v) { return name == v; });
}

}  // namespace

// The order here is the order in the help: the station directory, then the settings as their
// description lists them, then the rest.
std::vector<OptionHelp> OptionHelps(SettingsDescription settings) {
  std::vector<OptionHelp> helps = {{"--workdir", "DIR", "the station directory",
                                    "the current directory if it is a station, else $XDG_DATA_HOME/tarnvik/station"}};
  for (const SettingDescription& s : settings) {
    if (!s.option) continue;
    helps.push_back({s.option, s.valueName ? s.valueName : "", s.help, s.Default().toStdString()});
  }
  const std::vector<OptionHelp> others = {
      {"--no-telnet", "", "no telnet ports", ""},
      {"--web-user", "NAME MASK [admin]", "write or replace a user of WEBUSERS.ini in the station directory (MASK as "
       "in PASSWORD.ini; the password from the terminal twice, or one line of stdin), and exit", ""},
      {"--headless", "", "no window: the station runs at once, its log also on stdout", ""},
      {"--no-enable", "", "headless, with the master list and timetable held (Enable unchecked)", ""},
      {"--wav", "FILE", "headless: play into a WAV file in the station directory instead of the card", ""},
      {"--duration", "S", "headless: stop after S seconds", "run until SIGINT or SIGTERM"},
      {"--render", "", "with --headless, --wav and --duration: render as fast as the machine allows", ""},
      {"--start", "\"YYYY-MM-DD HH:MM:SS\"", "render: the moment, in local time, the driven clock starts at", "now"},
      {"--send", "N=FILE", "render: queue FILE on channel N from the start; may be repeated", ""},
      {"--list-cards", "", "list the sound cards with the Card text of each, and exit", ""},
      {"--help", "", "show this help, and exit", ""},
      {"--version", "", "show the version, and exit", ""},
  };
  helps.insert(helps.end(), others.begin(), others.end());
  return helps;
}

std::string UsageText(SettingsDescription settings) {
  std::string text = "\noptions (the settings not given come from Station.ini in the station directory):\n";
  for (const OptionHelp& o : OptionHelps(settings)) {
    std::string left = "  " + o.name + (o.value.empty() ? "" : " " + o.value);
    // Pads the left column to 30 characters but keeps at least one space before the description. "
    // --wav FILE" has 12 characters and grows to 30; the --start entry has 31 and grows to 32,
    // pushing its text two columns right.
    left.resize(std::max<std::size_t>(left.size() + 1, 30), ' ');
    text += left + o.what + (o.byDefault.empty() ? "" : " (default: " + o.byDefault + ")") + "\n";
  }
  return
      "usage:\n"
      "  tarnvik [--workdir DIR] [--callsign CALL] [--rate 8000|11025|22050|44100]\n"
      "          [--mode " + ModeNames("|") + "] [--freq HZ] [--shift HZ] [--card TEXT] [--snr DB]\n"
      "          [--drift-rate HZ_PER_S] [--drift-range HZ] [--drive DB] [--aligned-phases]\n"
      "          [--ptt none|vox|hamlib:MODEL:PORT[:BAUD]|rts:PORT|dtr:PORT]\n"
      "          [--telnet-port BASE] [--telnet-bind ADDRESS] [--no-telnet] [--ban-hours H]\n"
      "          [--web ADDRESS:PORT [--web-cert FILE --web-key FILE] [--web-insecure]]\n"
      "          [--metrics ADDRESS:PORT] [--metrics-token-file FILE]\n"
      "  tarnvik --headless [same options] [--no-enable] [--wav FILE] [--duration S]\n"
      "  tarnvik --headless --render --wav FILE --duration S [--start \"YYYY-MM-DD HH:MM:SS\"]\n"
      "          [--send N=FILE ...]\n"
      "  tarnvik [--workdir DIR] --web-user NAME MASK [admin]\n"
      "  tarnvik --list-cards | --help | --version\n" + text;
}

const char* UsageText() {
  // Being static, the string is built on the first call and lives until the program ends, which
  // keeps the returned pointer valid.
  static const std::string usage = UsageText(StationSettings());
  return usage.c_str();
}

// Results are written into line as the arguments are read, so after a false return it may be
// partly filled and should not be used. The action is set only when a flag asks for one; otherwise
// the caller's value stays, by default kWindow.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& error) {
  StationOptions& o = line.options;
  bool headless = false, render = false, listCards = false, help = false, version = false, webUser = false;
  bool haveWav = false, haveDuration = false;
  bool haveFreq = false, haveShift = false;
  std::map<int, std::size_t> queued;  // entries per channel, to keep within one queue

  // Returns false so that a caller can record the error and leave in one statement.
  auto bad = [&](const std::string& name, const std::string& why) {
    error = name + ": " + why;
    return false;
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    std::string value;
    // The value is taken here for every option that has one, and the branches below find it ready.
    // Whatever follows is accepted as the value, even if it starts with dashes, so a negative
    // number works.
    if (TakesValue(name)) {
      if (i + 1 >= args.size()) return bad(name, "needs a value");
      value = args[++i];
    }
    if (const SettingDescription* setting = SettingOption(name)) {
      std::string why;
      if (!setting->ReadOption(value, o, why)) return bad(name, why);
      // Only whether the option was given is remembered; the frequency plan check at the end uses
      // it to choose which option to blame.
      haveFreq = haveFreq || name == "--freq";
      haveShift = haveShift || name == "--shift";
    } else if (name == "--headless") {
      headless = true;
    } else if (name == "--render") {
      render = true;
    } else if (name == "--no-enable") {
      o.enable = false;
    } else if (name == "--no-telnet") {
      o.telnetPortBase = 0;
    } else if (name == "--web-user") {
      // Two more arguments must exist: with the option at index 0, at least three in all. This
      // option reads its own arguments because TakesValue provides for just one.
      if (i + 2 >= args.size()) return bad(name, "needs a name and a channel mask (--web-user NAME MASK [admin])");
      const std::string user = args[++i];
      const std::string mask = args[++i];
      if (!ValidWebUserName(QByteArray::fromStdString(user)))
        return bad(name, "'" + user + "' is not a name of 1 to 32 letters, digits, '.', '_' or '-'");
      if (!ParseWebMask(QByteArray::fromStdString(mask), line.webMask))
        return bad(name, "'" + mask + "' is not a channel mask (hex with 0x, or decimal, as in PASSWORD.ini)");
      line.webUser = user;
      // The word counts only directly after the mask; anywhere else it is refused as an unknown
      // argument.
      if (i + 1 < args.size() && args[i + 1] == "admin") {
        line.webAdmin = true;
        ++i;
      }
      webUser = true;
    } else if (name == "--workdir") {
      o.workdir = value;
    } else if (name == "--list-cards") {
      listCards = true;
    } else if (name == "--help" || name == "-h") {
      help = true;
    } else if (name == "--version") {
      version = true;
    } else if (name == "--wav") {
      if (value.empty()) return bad(name, "needs a file name");
      o.wavPath = value;
      haveWav = true;
    } else if (name == "--duration") {
      if (!ParseReal(value, o.durationSeconds) || o.durationSeconds <= 0 || o.durationSeconds > 31 * 86400.0)
        return bad(name, "'" + value + "' is not a number of seconds above 0");
      haveDuration = true;
    } else if (name == "--start") {
      if (!ValidStart(value)) return bad(name, "'" + value + "' is not \"YYYY-MM-DD HH:MM:SS\"");
      o.start = value;
    } else if (name == "--send") {
      // Splits at the first equals sign, so a path may contain more of them: "3=a=b.txt" gives
      // channel 3, stored as index 2, and the path "a=b.txt".
      const auto eq = value.find('=');
      int channel = 0;
      if (eq == std::string::npos || !ParseInt(value.substr(0, eq), 1, kChannelCount, channel))
        return bad(name, "'" + value + "' is not N=FILE with a channel N from 1 to 16");
      ChannelSend send;
      send.channel = channel - 1;
      send.path = value.substr(eq + 1);
      std::string why;
      // The file is read during parsing, so an unreadable one is refused before anything starts,
      // and its bytes travel with the options.
      if (!ReadFile(send.path, send.bytes, why)) return bad(name, "cannot read " + send.path + ": " + why);
      // A new map entry starts at zero, and repeated sends to one channel add up, so several files
      // that fit singly can still be refused together. A total equal to the capacity is accepted.
      std::size_t& n = queued[send.channel];
      n += PreloadEntryCount(send.bytes);
      if (n > ChannelQueue::kCapacity)
        return bad(name, "channel " + std::to_string(channel) + " gets more than its queue holds (" +
                             std::to_string(ChannelQueue::kCapacity) + " entries)");
      o.sends.push_back(std::move(send));
    } else {
      return bad(name, "unknown argument");
    }
  }

  // When several flags are given the first match in this chain wins, so --help beats everything,
  // and --render is tested before --headless because it requires that flag too.
  if (help) line.action = CommandLine::Action::kHelp;
  else if (version) line.action = CommandLine::Action::kVersion;
  else if (listCards) line.action = CommandLine::Action::kListCards;
  else if (webUser) line.action = CommandLine::Action::kWebUser;
  else if (render) {
    if (!headless) return bad("--render", "needs --headless");
    if (!haveWav) return bad("--render", "needs --wav FILE");
    if (!haveDuration) return bad("--render", "needs --duration S");
    line.action = CommandLine::Action::kRender;
  } else if (headless) {
    line.action = CommandLine::Action::kHeadless;
  }
  // These checks look at the render flag rather than the chosen action, so they also apply when
  // --help or --version won above.
  if (render && !o.webAddress.empty()) return bad("--web", "a render serves no web console");
  if (render && !o.metricsAddress.empty()) return bad("--metrics", "a render serves no metrics");
  if (!render) {
    if (!o.sends.empty()) return bad("--send", "only with --render");
    if (!o.start.empty()) return bad("--start", "only with --render");
  } else if (o.pttText != "none") {
    return bad("--ptt", "a rendered file keys no transmitter");
  }
  if (!headless && (haveWav || haveDuration)) return bad(haveWav ? "--wav" : "--duration", "only with --headless");
  // Just the actions that run a station need a workable frequency plan; help, version, the card
  // list and the user entry go through without one.
  if (line.action == CommandLine::Action::kWindow || line.action == CommandLine::Action::kHeadless ||
      line.action == CommandLine::Action::kRender) {
    const PlanCheck plan = CheckFrequencyPlan(ConfigOf(o));
    if (!plan.refusal.empty()) {
      // A channel after the first beyond the top is where Freq and Shift together put it:
      // the option given is the one to change.
      std::string fault = plan.shiftAtFault ? "--shift" : "--freq";
      // With exactly one of the two options given, that one is named. With both or neither, the
      // line does not single one out, so the error names both.
      if (plan.spanAtFault) fault = haveFreq == haveShift ? "--freq and --shift" : haveFreq ? "--freq" : "--shift";
      return bad(fault, plan.refusal);
    }
  }
  return true;
}

}  // namespace tarnvik
