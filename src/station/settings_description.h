#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <span>
#include <string>

#include "station/station_options.h"

namespace tarnvik {

// The operator's settings, each described once: the command line and --help, the manual
// page, Station.ini, the web console's view of the settings and the window's fields are
// all made from this table, so a setting added here appears in each without another edit.
struct SettingDescription {
  enum class Type { kText, kInteger, kReal, kSwitch };

  const char* name;  // as the window labels it: "Freq"
  Type type;
  double low = 0, high = 0;  // kInteger and kReal: the range the value is held to
  std::string help;          // what it sets, with its values: "the sample rate: 8000, ..."
  const char* iniKey;        // its key in Station.ini ("Rate"); null: not kept
  const char* option;        // its command-line option ("--rate"); null: none
  const char* valueName;     // the option's value in --help ("HZ"); null for a switch
  const char* json;          // its name in the web console's settings; null: not shown there
  // The value as Station.ini writes it and the option takes it.
  QString (*write)(const StationOptions& options);
  // False, with why ("is not one of 8000, ..."), and the options as they were.
  bool (*read)(const QString& value, StationOptions& options, QString& why);
  // The default as --help says it; empty: the write of the defaults.
  std::string shownDefault = {};
  // The command line's own reading, where it differs from the file's, with its whole
  // error text; null: read, the value quoted before why.
  bool (*readOption)(const std::string& value, StationOptions& options, std::string& error) = nullptr;
  // The web console's value; null: write's text as the type gives it.
  QJsonValue (*jsonValue)(const StationOptions& options) = nullptr;

  QString Default() const;
  QJsonValue Json(const StationOptions& options) const;
  // Reads the option's value (a switch's is empty) into options; false with the error the
  // command line prints after the option's name.
  bool ReadOption(const std::string& value, StationOptions& options, std::string& error) const;
  bool IsSwitch() const { return type == Type::kSwitch; }
};

using SettingsDescription = std::span<const SettingDescription>;

// The station's settings, in the order --help lists them.
SettingsDescription StationSettings();
// The setting with that Station.ini key or option; null when none.
const SettingDescription* FindSetting(const QString& keyOrOption, SettingsDescription settings = StationSettings());

// The settings the web console shows, by their JSON names.
QJsonObject SettingsJson(const StationOptions& options, SettingsDescription settings = StationSettings());

}  // namespace tarnvik
