/*
 * Describes the station's settings in one table that the ini file, the command line, the help and
 * the JSON output can share. MakeSettings builds the rows, StationSettings keeps them, and
 * FindSetting and SettingsJson walk them. Text comes in through a row's read, or through
 * ReadOption for the command line, and lands in the caller's StationOptions; write and Json bring
 * it out again. A reader that refuses a value returns false with a reason and leaves the field as
 * it was, so the options keep their last good value.
 */
#include "station/settings_description.h"

#include <QHostAddress>
#include <QStringList>
#include <cmath>
#include <vector>

#include "ptt/ptt_setting.h"
#include "signal/channel_values.h"
#include "signal/modes.h"
#include "station/station_model.h"
#include "station/web_address.h"

namespace tarnvik {
namespace {

using Type = SettingDescription::Type;

// Nine digits at most keep the number within 999999999, the upper bound the Freq and Shift rows
// give. A sign, a space or an empty text is refused, so "-5" and "1 000" both fail.
bool Digits(const QString& text) {
  if (text.isEmpty() || text.size() > 9) return false;
  for (const QChar c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Writes out only after the range check. Callers pass the settings field itself, so a refused
// value must not touch it.
bool Integer(const QString& text, int low, int high, int& out) {
  bool ok = false;
  const int v = text.toInt(&ok);
  if (!ok || v < low || v > high) return false;
  out = v;
  return true;
}

// Lets a reader give its reason and return false in one statement. The reason is worded to follow
// the value, as in "'x' is not true or false".
bool Refuse(QString& why, const QString& text) {
  why = text;
  return false;
}

// The command line's counterpart of Refuse. ReadOption passes this text on unchanged, so it must
// be a whole message and quote the value itself where that helps.
bool Fail(std::string& error, const std::string& text) {
  error = text;
  return false;
}

// Up to 12 significant digits without trailing zeros: 20.0 gives "20" and -6.5 gives "-6.5".
QString Number(double v) { return QString::number(v, 'g', 12); }

QString Rates() {
  QStringList rates;
  for (int rate : StationModel::kSampleRates) rates << QString::number(rate);
  return rates.join(", ");
}

// Takes the two words in any case and nothing else: "TRUE" passes, "1" and "yes" do not.
bool ReadSwitch(const QString& v, bool& out, QString& why) {
  const QString word = v.toLower();
  if (word != "true" && word != "false") return Refuse(why, "is not true or false");
  out = word == "true";
  return true;
}

// An unknown code gives an empty name rather than a null pointer, which std::string could not be
// built from.
std::string ModeName(int code) {
  const ModeRow* mode = FindMode(code);
  return mode ? mode->name : "";
}

// The highest base that still leaves a valid port for the last channel: with sixteen channels,
// 65535 - 15 = 65520.
constexpr int kLastTelnetBase = 65535 - (kChannelCount - 1);

// The field is a template argument, so each use is a plain function without captures, and Freq and
// Shift share one body in the table.
template <std::string StationOptions::*field>
QString WriteText(const StationOptions& o) {
  return QString::fromStdString(o.*field);
}

// Freq and Shift as the window's fields take them: digits only.
template <std::string StationOptions::*field>
bool ReadHz(const QString& v, StationOptions& o, QString& why) {
  if (!Digits(v)) return Refuse(why, "is not a whole number of Hz");
  o.*field = v.toStdString();
  return true;
}

// Applies the same test as ReadHz, but words the refusal as a full message, since a row's
// readOption gets no value put in front.
template <std::string StationOptions::*field>
bool ReadHzOption(const std::string& v, StationOptions& o, std::string& error) {
  if (!Digits(QString::fromStdString(v))) return Fail(error, "'" + v + "' is not a whole number of Hz (digits only)");
  o.*field = v;
  return true;
}

// The values of a row go by position, so a new one must keep the order. A row that stops early, or
// has {} or nullptr in a place, leaves that member empty; Default, ReadOption and Json then take
// their general path, and SettingsJson passes over a row without a JSON name.
std::vector<SettingDescription> MakeSettings() {
  const std::string modes = ModeNames(", ", " or ");
  // The Sample Rate row cuts this list at its last comma to make a sentence of it: "1, 2, 3" would
  // become "1, 2 or 3".
  const std::string rates = Rates().toStdString();
  // clang-format off
  return {
    {"CWID Callsign", Type::kText, 0, 0, "the call sign the identification sends and ^C names",
     "Callsign", "--callsign", "CALL", "callsign",
     [](const StationOptions& o) { return QString::fromStdString(o.settings.callsign); },
     [](const QString& v, StationOptions& o, QString& why) {
       if (v.isEmpty() || v.size() > 255) return Refuse(why, "is not a call sign of 1 to 255 characters");
       // Put in upper case here and in the option's reader below, so both ways in store the same
       // call sign.
       o.settings.callsign = v.toUpper().toStdString();
       return true;
     },
     {},
     [](const std::string& v, StationOptions& o, std::string& error) {
       if (v.empty() || v.size() > 255) return Fail(error, "a call sign of 1 to 255 characters");
       o.settings.callsign = QString::fromStdString(v).toUpper().toStdString();
       return true;
     }},
    {"Sample Rate", Type::kInteger, 8000, 44100,
     "the sample rate: " + rates.substr(0, rates.rfind(", ")) + " or " + rates.substr(rates.rfind(", ") + 2),
     "Rate", "--rate", "HZ", "rate",
     [](const StationOptions& o) { return QString::number(o.settings.sampleRate); },
     [](const QString& v, StationOptions& o, QString& why) {
       bool ok = false;
       const int value = v.toInt(&ok);
       // The row's 8000 and 44100 are only the bounds; a number between them must still equal one
       // of the listed rates.
       for (int r : StationModel::kSampleRates) {
         if (ok && value == r) {
           o.settings.sampleRate = r;
           return true;
         }
       }
       return Refuse(why, "is not one of " + Rates());
     }},
    {"Mode", Type::kText, 0, 0, "the mode of every channel: " + modes + ", in any case",
     "Mode", "--mode", "MODE", "mode",
     [](const StationOptions& o) {
       const ModeRow* mode = FindMode(o.settings.operatorMode);
       return QString(mode ? mode->option : "");
     },
     [](const QString& v, StationOptions& o, QString& why) {
       const ModeRow* mode = FindModeByOption(v.toStdString());
       if (!mode) return Refuse(why, QString::fromStdString("is not " + ModeNames(", ", " or ")));
       // The code is stored, not the text, so write gives the mode table's own spelling back
       // however the value was typed.
       o.settings.operatorMode = mode->code;
       return true;
     },
     ModeName(StationOptions{}.settings.operatorMode), nullptr,
     [](const StationOptions& o) { return QJsonValue(QString::fromStdString(ModeName(o.settings.operatorMode))); }},
    {"Freq", Type::kInteger, 0, 999999999, "channel 1's audio frequency (Freq)", "Freq", "--freq", "HZ", "freq",
     WriteText<&StationOptions::freqText>, ReadHz<&StationOptions::freqText>, {}, ReadHzOption<&StationOptions::freqText>},
    {"Shift", Type::kInteger, 0, 999999999, "the spacing of the channels (Shift)", "Shift", "--shift", "HZ", "shift",
     WriteText<&StationOptions::shiftText>, ReadHz<&StationOptions::shiftText>, {},
     ReadHzOption<&StationOptions::shiftText>},
    {"Card", Type::kText, 0, 0, "the sound card: -1 Auto, a number or a part of a name (--list-cards)",
     "Card", "--card", "CARD", "card",
     [](const StationOptions& o) { return QString::fromStdString(o.cardText); },
     [](const QString& v, StationOptions& o, QString& why) {
       // Trimmed only for this test: a name of nothing but spaces is refused, while any other is
       // stored with its spaces.
       if (v.trimmed().isEmpty()) return Refuse(why, "is empty");
       o.cardText = v.toStdString();
       return true;
     },
     {},
     [](const std::string& v, StationOptions& o, std::string&) {
       o.cardText = v;
       return true;
     }},
    {"SNR", Type::kReal, kMinSnrDb, kMaxSnrDb, "the signal to noise ratio of the mix, -40 to 60",
     "SNR", "--snr", "DB", nullptr,
     [](const StationOptions& o) { return Number(o.settings.snrDb); },
     [](const QString& v, StationOptions& o, QString& why) {
       bool ok = false;
       const double db = v.toDouble(&ok);
       if (!ok || !std::isfinite(db)) return Refuse(why, "is not a number of dB");
       o.settings.snrDb = db;
       return true;
     }},
    {"Drift Rate", Type::kInteger, 0, 100000, "how fast the carriers drift",
     "DriftRate", "--drift-rate", "HZ_PER_S", nullptr,
     [](const StationOptions& o) { return QString::number(o.settings.driftRate); },
     [](const QString& v, StationOptions& o, QString& why) {
       // Integer stores the rate itself when it accepts it, so there is nothing left to assign.
       if (!Integer(v, 0, 100000, o.settings.driftRate)) return Refuse(why, "is not a whole number from 0");
       return true;
     }},
    {"Drift Range", Type::kInteger, 0, 100000, "how far the carriers drift",
     "DriftRange", "--drift-range", "HZ", nullptr,
     [](const StationOptions& o) { return QString::number(o.settings.driftRange); },
     [](const QString& v, StationOptions& o, QString& why) {
       if (!Integer(v, 0, 100000, o.settings.driftRange)) return Refuse(why, "is not a whole number from 0");
       return true;
     }},
    {"Drive", Type::kReal, kMinDriveDb, 0, "the level into the transmitter, 0 down to -40 in steps of 0.5",
     "Drive", "--drive", "DB", "drive",
     [](const StationOptions& o) { return QString::number(o.settings.driveDb, 'f', 1); },
     [](const QString& v, StationOptions& o, QString& why) {
       bool ok = false;
       const double db = v.toDouble(&ok);
       // Twice the value must be whole: -6.5 gives -13 and passes, -6.3 gives -12.6 and fails.
       // "nan" slips past both range tests but is refused here, as it equals nothing.
       if (!ok || db > 0.0 || db < kMinDriveDb || db * 2.0 != std::round(db * 2.0))
         return Refuse(why, "is not 0 down to -40 dB in steps of 0.5");
       o.settings.driveDb = db;
       return true;
     },
     Number(StationOptions{}.settings.driveDb).toStdString()},
    {"Aligned Phases", Type::kSwitch, 0, 0, "every carrier starts at phase 0 (they peak together)",
     "AlignedPhases", "--aligned-phases", nullptr, nullptr,
     [](const StationOptions& o) { return QString(o.settings.alignedPhases ? "true" : "false"); },
     [](const QString& v, StationOptions& o, QString& why) {
       // The setting is kept as 1 or 0 while ReadSwitch fills a bool, hence the local.
       bool on = false;
       if (!ReadSwitch(v, on, why)) return false;
       o.settings.alignedPhases = on ? 1 : 0;
       return true;
     },
     "spread phases"},
    {"Key", Type::kText, 0, 0, "how the transmitter is keyed: none, vox, hamlib:MODEL:PORT[:BAUD], rts:PORT or dtr:PORT",
     "PTT", "--ptt", "KEY", nullptr,
     [](const StationOptions& o) { return QString::fromStdString(o.pttText); },
     [](const QString& v, StationOptions& o, QString& why) {
       PttSetting setting;
       std::string error;
       // The dash joins the parser's own message to the value that stands before a refusal.
       if (!ParsePttSetting(v.toStdString(), setting, error)) return Refuse(why, "- " + QString::fromStdString(error));
       // The parsed setting is written out again instead of keeping the typed text, so this reader
       // and the option's store the same form for the same key.
       o.pttText = FormatPttSetting(setting);
       return true;
     },
     {},
     [](const std::string& v, StationOptions& o, std::string& error) {
       PttSetting setting;
       // The parser has already filled error, so it goes out as it is.
       if (!ParsePttSetting(v, setting, error)) return false;
       o.pttText = FormatPttSetting(setting);
       return true;
     }},
    {"Telnet Port", Type::kInteger, 0, kLastTelnetBase, "channel 1's telnet port; the other channels follow",
     "TelnetPort", "--telnet-port", "BASE", nullptr,
     [](const StationOptions& o) { return QString::number(o.telnetPortBase); },
     [](const QString& v, StationOptions& o, QString& why) {
       // 0 is in range here and means no telnet ports.
       if (!Integer(v, 0, kLastTelnetBase, o.telnetPortBase))
         return Refuse(why, QString("is not channel 1's port from 1 to %1, or 0 for none").arg(kLastTelnetBase));
       return true;
     },
     {},
     [](const std::string& v, StationOptions& o, std::string& error) {
       // Starts at 1, unlike read above: the option names a port to listen on, so 0 is refused.
       if (!Integer(QString::fromStdString(v), 1, kLastTelnetBase, o.telnetPortBase))
         return Fail(error, "'" + v + "' is not a port from 1 to " + std::to_string(kLastTelnetBase) +
                                " (channel 1's; the others follow)");
       return true;
     }},
    {"Telnet Address", Type::kText, 0, 0, "the address the telnet ports listen on",
     "TelnetBind", "--telnet-bind", "ADDRESS", nullptr,
     [](const StationOptions& o) { return QString::fromStdString(o.telnetBind); },
     [](const QString& v, StationOptions& o, QString& why) {
       // An empty text skips the address check and is stored empty, which the row's default
       // describes as every address.
       if (!v.isEmpty() && QHostAddress(v).isNull()) return Refuse(why, "is not an IPv4 or IPv6 address");
       o.telnetBind = v.toStdString();
       return true;
     },
     "every address"},
    {"Ban Hours", Type::kInteger, 0, kMostBanHours, "how long four wrong codes ban a telnet caller, in hours; 0 for ever",
     "BanHours", "--ban-hours", "H", nullptr,
     [](const StationOptions& o) { return QString::number(o.settings.banHours); },
     [](const QString& v, StationOptions& o, QString& why) {
       if (!Integer(v, 0, kMostBanHours, o.settings.banHours))
         return Refuse(why, QString("is not a number of hours from 0 (for ever) to %1").arg(kMostBanHours));
       return true;
     }},
    {"Web Console", Type::kText, 0, 0, "the web console's address and port ([::1]:8080 for IPv6)",
     "WebAddress", "--web", "ADDRESS:PORT", nullptr,
     [](const StationOptions& o) { return QString::fromStdString(o.webAddress); },
     [](const QString& v, StationOptions& o, QString& why) {
       QHostAddress address;
       quint16 port = 0;
       // The parse is only a check: address and port are dropped and the text is stored. An empty
       // text passes unparsed and means no web console.
       if (!v.isEmpty() && !ParseWebAddress(v, address, port, why)) return false;
       o.webAddress = v.toStdString();
       return true;
     },
     "no web console",
     [](const std::string& v, StationOptions& o, std::string& error) {
       QHostAddress address;
       quint16 port = 0;
       QString why;
       // An empty text gets no exception here; it goes to the parser like any other.
       if (!ParseWebAddress(QString::fromStdString(v), address, port, why)) return Fail(error, why.toStdString());
       o.webAddress = v;
       return true;
     }},
    {"Web Certificate", Type::kText, 0, 0, "the web console's TLS certificate (PEM, with its chain)",
     "WebCert", "--web-cert", "FILE", nullptr,
     [](const StationOptions& o) { return QString::fromStdString(o.webCert); },
     [](const QString& v, StationOptions& o, QString&) {
       // Only the name is stored and the file is not opened, so a wrong path is not noticed here.
       // Empty means plain HTTP.
       o.webCert = v.toStdString();
       return true;
     },
     "plain HTTP",
     [](const std::string& v, StationOptions& o, std::string& error) {
       // An option that is given must name a file; only read accepts the empty text that clears
       // the setting.
       if (v.empty()) return Fail(error, "needs a file name");
       o.webCert = v;
       return true;
     }},
    {"Web Key", Type::kText, 0, 0, "the web console's TLS private key (PEM, unencrypted)",
     "WebKey", "--web-key", "FILE", nullptr,
     [](const StationOptions& o) { return QString::fromStdString(o.webKey); },
     [](const QString& v, StationOptions& o, QString&) {
       // Stored without a look at webCert, so the two settings may be read in either order.
       o.webKey = v.toStdString();
       return true;
     },
     "plain HTTP",
     [](const std::string& v, StationOptions& o, std::string& error) {
       if (v.empty()) return Fail(error, "needs a file name");
       o.webKey = v;
       return true;
     }},
    {"Web Insecure", Type::kSwitch, 0, 0, "let plain HTTP listen on an address other than loopback",
     "WebInsecure", "--web-insecure", nullptr, nullptr,
     [](const StationOptions& o) { return QString(o.webInsecure ? "true" : "false"); },
     [](const QString& v, StationOptions& o, QString& why) { return ReadSwitch(v, o.webInsecure, why); },
     "loopback only"},
    {"Metrics", Type::kText, 0, 0,
     "serve the station's figures for Prometheus (GET /metrics) on this address and port, without the web "
     "console ([::1]:9100 for IPv6)",
     "MetricsAddress", "--metrics", "ADDRESS:PORT", "metrics",
     [](const StationOptions& o) { return QString::fromStdString(o.metricsAddress); },
     [](const QString& v, StationOptions& o, QString& why) {
       QHostAddress address;
       quint16 port = 0;
       // Follows the web console's rule: empty switches the separate address off, anything else
       // must parse, and the text itself is kept.
       if (!v.isEmpty() && !ParseWebAddress(v, address, port, why)) return false;
       o.metricsAddress = v.toStdString();
       return true;
     },
     "none; the web console serves /metrics too",
     [](const std::string& v, StationOptions& o, std::string& error) {
       QHostAddress address;
       quint16 port = 0;
       QString why;
       if (!ParseWebAddress(QString::fromStdString(v), address, port, why)) return Fail(error, why.toStdString());
       o.metricsAddress = v;
       return true;
     }},
    {"Metrics Token File", Type::kText, 0, 0,
     "a file whose first line is the bearer token a scrape of /metrics from another machine must send",
     "MetricsTokenFile", "--metrics-token-file", "FILE", nullptr,
     [](const StationOptions& o) { return QString::fromStdString(o.metricsTokenFile); },
     [](const QString& v, StationOptions& o, QString&) {
       // The path is stored, not the token, and the row has no JSON name, so neither appears in
       // SettingsJson.
       o.metricsTokenFile = v.toStdString();
       return true;
     },
     "scrapes from this machine only",
     [](const std::string& v, StationOptions& o, std::string& error) {
       if (v.empty()) return Fail(error, "needs a file name");
       o.metricsTokenFile = v;
       return true;
     }},
  };
  // clang-format on
}

}  // namespace

// A row's own words win, such as "no web console" where the bare value would say little. Otherwise
// the text is written from a fresh StationOptions, so it follows the defaults set there.
QString SettingDescription::Default() const {
  return shownDefault.empty() ? write(StationOptions{}) : QString::fromStdString(shownDefault);
}

// Goes by the row's type, not by how the field is stored: Freq is kept as text, yet "1500" comes
// out as the number 1500. Mode brings its own function, because its JSON carries the mode's name
// and write gives the option's spelling.
QJsonValue SettingDescription::Json(const StationOptions& options) const {
  if (jsonValue) return jsonValue(options);
  const QString text = write(options);
  switch (type) {
    case Type::kInteger: return text.toInt();
    case Type::kReal: return text.toDouble();
    case Type::kSwitch: return text == "true";
    case Type::kText: break;
  }
  return text;
}

bool SettingDescription::ReadOption(const std::string& value, StationOptions& options, std::string& error) const {
  // A switch takes no value on the command line: being there means "true", and whatever is in
  // value is ignored. The option can therefore turn a setting on but not off.
  if (IsSwitch()) {
    QString why;
    if (read("true", options, why)) return true;
    error = why.toStdString();
    return false;
  }
  if (readOption) return readOption(value, options, error);
  QString why;
  if (read(QString::fromStdString(value), options, why)) return true;
  // The general path puts the value before the reason: -1 for --drift-rate gives "'-1' is not a
  // whole number from 0".
  error = "'" + value + "' " + why.toStdString();
  return false;
}

SettingsDescription StationSettings() {
  // Built at the first call and kept until the program ends; C++ makes that first construction
  // happen once even when threads race for it.
  static const std::vector<SettingDescription> settings = MakeSettings();
  return settings;
}

const SettingDescription* FindSetting(const QString& keyOrOption, SettingsDescription settings) {
  for (const SettingDescription& s : settings) {
    // Matches exactly, case included, so "Rate" and "--rate" find the same row and "rate" finds
    // none. The null tests come first because a row may lack either name. The pointer returned
    // leads to the table's own row, not a copy.
    if ((s.iniKey && keyOrOption == s.iniKey) || (s.option && keyOrOption == s.option)) return &s;
  }
  return nullptr;
}

QJsonObject SettingsJson(const StationOptions& options, SettingsDescription settings) {
  QJsonObject json;
  for (const SettingDescription& s : settings)
    if (s.json) json.insert(s.json, s.Json(options));
  return json;
}

}  // namespace tarnvik
