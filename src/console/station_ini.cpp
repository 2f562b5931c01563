/*
 * Carries the station's settings between StationOptions and the text of an INI file. The table
 * kKeys drives both directions: a row has the key's name, a function that writes the option as
 * text, and one that checks a text before it stores it. ReadStationIni lays the file's values over
 * the options it is given, so these must already hold the defaults; a refused value leaves its
 * option alone and becomes a note. WriteStationIni stores every row, so a row added to the table
 * is both read and written.
 */
#include "console/station_ini.h"

#include <QFile>
#include <QHostAddress>
#include <QSettings>
#include <QStringList>
#include <cmath>

#include "panel/panel.h"
#include "ptt/ptt_setting.h"
#include "signal/channel_values.h"
#include "signal/modes.h"
#include "web/web_server.h"

namespace tarnvik {
namespace {

// Nine digits at most, so that an accepted number fits an int: 999999999 is below 2147483647.
// Signs and spaces are refused as well.
bool Digits(const QString& text) {
  if (text.isEmpty() || text.size() > 9) return false;
  for (const QChar c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Writes out only when the value is accepted, so the rows below can pass an option itself and a
// refusal leaves it unchanged. A number too big for an int fails in toInt.
bool Integer(const QString& text, int low, int high, int& out) {
  bool ok = false;
  const int v = text.toInt(&ok);
  if (!ok || v < low || v > high) return false;
  out = v;
  return true;
}

// Lets a reader give its reason and fail in one statement. The text carries on the sentence that
// ReadStationIni begins with the key and its value, hence wordings such as "is empty".
bool Refuse(QString& why, const QString& text) {
  why = text;
  return false;
}

// Twelve significant digits keep a typed decimal as it was: 0.1 is written as 0.1, without the
// tail of its binary form.
QString Number(double v) { return QString::number(v, 'g', 12); }

QString Rates() {
  QStringList rates;
  for (int rate : Panel::kSampleRates) rates << QString::number(rate);
  return rates.join(", ");
}

// clang-format off
const StationIniKey kKeys[] = {
    {"Callsign",
     [](const StationOptions& o) { return QString::fromStdString(o.settings.callsign); },
     [](const QString& v, StationOptions& o, QString& why) {
       if (v.isEmpty() || v.size() > 255) return Refuse(why, "is not a call sign of 1 to 255 characters");
       o.settings.callsign = v.toUpper().toStdString();
       return true;
     }},
    {"Rate",
     [](const StationOptions& o) { return QString::number(o.settings.sampleRate); },
     [](const QString& v, StationOptions& o, QString& why) {
       int rate = 0;
       // Compares text, not numbers, so a rate with a leading zero or a plus sign matches none. A
       // rate still 0 after the loop means no match.
       for (int r : Panel::kSampleRates) if (v == QString::number(r)) rate = r;
       if (rate == 0) return Refuse(why, "is not one of " + Rates());
       o.settings.sampleRate = rate;
       return true;
     }},
    {"Mode",
     [](const StationOptions& o) {
       const ModeRow* mode = FindMode(o.settings.operatorMode);
       return QString(mode ? mode->option : "");
     },
     [](const QString& v, StationOptions& o, QString& why) {
       const ModeRow* mode = FindModeByOption(v.toStdString());
       if (!mode) return Refuse(why, QString::fromStdString("is not " + ModeNames(", ", " or ")));
       o.settings.operatorMode = mode->code;
       return true;
     }},
    {"Freq",
     [](const StationOptions& o) { return QString::fromStdString(o.freqText); },
     [](const QString& v, StationOptions& o, QString& why) {
       if (!Digits(v)) return Refuse(why, "is not a whole number of Hz");
       o.freqText = v.toStdString();
       return true;
     }},
    {"Shift",
     [](const StationOptions& o) { return QString::fromStdString(o.shiftText); },
     [](const QString& v, StationOptions& o, QString& why) {
       if (!Digits(v)) return Refuse(why, "is not a whole number of Hz");
       o.shiftText = v.toStdString();
       return true;
     }},
    {"Card",
     [](const StationOptions& o) { return QString::fromStdString(o.cardText); },
     [](const QString& v, StationOptions& o, QString& why) {
       // Only blank text is refused. A card name is not looked up here, so a device that is not
       // plugged in does not cost the operator the setting.
       if (v.trimmed().isEmpty()) return Refuse(why, "is empty");
       o.cardText = v.toStdString();
       return true;
     }},
    {"SNR",
     [](const StationOptions& o) { return Number(o.settings.snrDb); },
     [](const QString& v, StationOptions& o, QString& why) {
       bool ok = false;
       const double db = v.toDouble(&ok);
       if (!ok || !std::isfinite(db)) return Refuse(why, "is not a number of dB");
       o.settings.snrDb = db;
       return true;
     }},
    {"DriftRate",
     [](const StationOptions& o) { return QString::number(o.settings.driftRate); },
     [](const QString& v, StationOptions& o, QString& why) {
       if (!Integer(v, 0, 100000, o.settings.driftRate)) return Refuse(why, "is not a whole number from 0");
       return true;
     }},
    {"DriftRange",
     [](const StationOptions& o) { return QString::number(o.settings.driftRange); },
     [](const QString& v, StationOptions& o, QString& why) {
       if (!Integer(v, 0, 100000, o.settings.driftRange)) return Refuse(why, "is not a whole number from 0");
       return true;
     }},
    {"Drive",
     [](const StationOptions& o) { return QString::number(o.settings.driveDb, 'f', 1); },
     [](const QString& v, StationOptions& o, QString& why) {
       bool ok = false;
       const double db = v.toDouble(&ok);
       // Halves are exact in binary, so the comparison needs no tolerance: -3.5 doubles to -7 and
       // passes, -3.3 doubles to -6.6 and is refused. A NaN is refused too, as it is unequal even
       // to itself.
       if (!ok || db > 0.0 || db < kMinDriveDb || db * 2.0 != std::round(db * 2.0))
         return Refuse(why, "is not 0 down to -40 dB in steps of 0.5");
       o.settings.driveDb = db;
       return true;
     }},
    {"PTT",
     [](const StationOptions& o) { return QString::fromStdString(o.pttText); },
     [](const QString& v, StationOptions& o, QString& why) {
       PttSetting setting;
       std::string error;
       if (!ParsePttSetting(v.toStdString(), setting, error)) return Refuse(why, "- " + QString::fromStdString(error));
       // Keeps the text made from the parsed setting, not the file's own spelling.
       o.pttText = FormatPttSetting(setting);
       return true;
     }},
    {"AlignedPhases",
     [](const StationOptions& o) { return QString(o.settings.alignedPhases ? "true" : "false"); },
     [](const QString& v, StationOptions& o, QString& why) {
       const QString word = v.toLower();
       if (word != "true" && word != "false") return Refuse(why, "is not true or false");
       o.settings.alignedPhases = word == "true" ? 1 : 0;
       return true;
     }},
    {"TelnetPort",
     [](const StationOptions& o) { return QString::number(o.telnetPortBase); },
     [](const QString& v, StationOptions& o, QString& why) {
       // The other channels take the ports after channel 1's, so the highest base still leaves the
       // last channel a port within 65535.
       const int last = 65535 - (kChannelCount - 1);
       if (!Integer(v, 0, last, o.telnetPortBase))
         return Refuse(why, QString("is not channel 1's port from 1 to %1, or 0 for none").arg(last));
       return true;
     }},
    {"TelnetBind",
     [](const StationOptions& o) { return QString::fromStdString(o.telnetBind); },
     [](const QString& v, StationOptions& o, QString& why) {
       // Empty text passes unchecked. A host name is refused, because QHostAddress reads only
       // numeric addresses and looks nothing up.
       if (!v.isEmpty() && QHostAddress(v).isNull()) return Refuse(why, "is not an IPv4 or IPv6 address");
       o.telnetBind = v.toStdString();
       return true;
     }},
    {"BanHours",
     [](const StationOptions& o) { return QString::number(o.settings.banHours); },
     [](const QString& v, StationOptions& o, QString& why) {
       if (!Integer(v, 0, kMostBanHours, o.settings.banHours))
         return Refuse(why, QString("is not a number of hours from 0 (for ever) to %1").arg(kMostBanHours));
       return true;
     }},
    {"WebAddress",
     [](const StationOptions& o) { return QString::fromStdString(o.webAddress); },
     [](const QString& v, StationOptions& o, QString& why) {
       QHostAddress address;
       quint16 port = 0;
       // The parsed address and port serve only as a check; the option keeps the text. The reason
       // for a refusal is left to ParseWebAddress, which is given why.
       if (!v.isEmpty() && !ParseWebAddress(v, address, port, why)) return false;
       o.webAddress = v.toStdString();
       return true;
     }},
    {"WebCert",
     [](const StationOptions& o) { return QString::fromStdString(o.webCert); },
     [](const QString& v, StationOptions& o, QString&) {
       o.webCert = v.toStdString();
       return true;
     }},
    {"WebKey",
     [](const StationOptions& o) { return QString::fromStdString(o.webKey); },
     [](const QString& v, StationOptions& o, QString&) {
       o.webKey = v.toStdString();
       return true;
     }},
    {"WebInsecure",
     [](const StationOptions& o) { return QString(o.webInsecure ? "true" : "false"); },
     [](const QString& v, StationOptions& o, QString& why) {
       const QString word = v.toLower();
       if (word != "true" && word != "false") return Refuse(why, "is not true or false");
       o.webInsecure = word == "true";
       return true;
     }},
};
// clang-format on

// An unquoted value with a comma reads as a list ("(hw:0,0)"): it was one text.
QString TextOf(const QVariant& value) {
  // "(hw:0,0)" arrives as the two texts "(hw:0" and "0)", and the comma puts them together again.
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(',');
  return value.toString();
}

}  // namespace

std::span<const StationIniKey> StationIniKeys() { return kKeys; }

void ReadStationIni(const QString& path, StationOptions& options, std::vector<std::string>& notes) {
  // A missing file is no error: the options stay as they came and no note is made.
  if (!QFile::exists(path)) return;
  QSettings ini(path, QSettings::IniFormat);
  if (ini.status() != QSettings::NoError) {
    notes.push_back(QString("*Err %1 cannot be read - the defaults are used").arg(path).toStdString());
    return;
  }
  // Starts with every key in the file and loses each one the table knows; the rest is unknown. A
  // key under a section carries its name, as in Radio/Freq, and so counts as unknown.
  QStringList unknown = ini.allKeys();
  for (const StationIniKey& key : kKeys) {
    unknown.removeAll(key.name);
    if (!ini.contains(key.name)) continue;
    const QString value = TextOf(ini.value(key.name));
    QString why;
    if (key.read(value, options, why)) continue;
    // After a refusal key.write gives the value still in force, so the note ends with what the
    // station will use. All texts go into one arg call, so a %1 inside a value is not taken for a
    // place to fill.
    notes.push_back(
        QString("*Err %1: %2=%3 %4 - %5 is used").arg(path, key.name, value, why, key.write(options)).toStdString());
  }
  for (const QString& key : unknown)
    notes.push_back(QString("%1: %2 is no setting of this version - left as it is").arg(path, key).toStdString());
}

bool WriteStationIni(const QString& path, const StationOptions& options, QString& why) {
  QSettings ini(path, QSettings::IniFormat);
  // Sets only the table's keys, so unknown ones already in the file survive.
  for (const StationIniKey& key : kKeys) ini.setValue(key.name, key.write(options));
  // The file is written here at the latest; without this the status below could miss a failed
  // write.
  ini.sync();
  if (ini.status() == QSettings::NoError) return true;
  why = ini.status() == QSettings::AccessError ? "cannot be written" : "is not an INI file";
  return false;
}

}  // namespace tarnvik
