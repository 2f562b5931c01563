/*
 * Moves settings between an INI file and StationOptions, driven by a table whose entries supply a
 * key, a reader and a writer. Reading reports trouble only through notes; writing returns false
 * with a reason.
 */
#include "station/station_ini.h"

#include <QFile>
#include <QSettings>
#include <QStringList>

namespace tarnvik {
namespace {

// An unquoted value with a comma reads as a list ("(hw:0,0)"): it was one text.
QString TextOf(const QVariant& value) {
  // The parts "(hw:0" and "0)" become "(hw:0,0)" again.
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(',');
  return value.toString();
}

}  // namespace

void ReadStationIni(const QString& path, StationOptions& options, std::vector<std::string>& notes,
                    const QString& shownPath, SettingsDescription settings) {
  if (!QFile::exists(path)) return;
  const QString shown = shownPath.isEmpty() ? path : shownPath;
  QSettings ini(path, QSettings::IniFormat);
  if (ini.status() != QSettings::NoError) {
    notes.push_back(QString("*Err %1 cannot be read - the defaults are used").arg(shown).toStdString());
    return;
  }
  // Starts with all keys in the file; those in the table are struck off, even when their value is
  // refused, so only unrecognised ones remain for the last loop.
  QStringList unknown = ini.allKeys();
  for (const SettingDescription& setting : settings) {
    if (!setting.iniKey) continue;
    unknown.removeAll(setting.iniKey);
    if (!ini.contains(setting.iniKey)) continue;
    const QString value = TextOf(ini.value(setting.iniKey));
    QString why;
    if (setting.read(value, options, why)) continue;
    // The writer runs after the refused read, so the note shows what the options hold now.
    notes.push_back(QString("*Err %1: %2=%3 %4 - %5 is used")
                        .arg(shown, setting.iniKey, value, why, setting.write(options))
                        .toStdString());
  }
  for (const QString& key : unknown)
    notes.push_back(QString("%1: %2 is no setting of this version - left as it is").arg(shown, key).toStdString());
}

bool WriteStationIni(const QString& path, const StationOptions& options, QString& why, SettingsDescription settings) {
  QSettings ini(path, QSettings::IniFormat);
  // Only keys from the table are set, so others already in the file survive.
  for (const SettingDescription& setting : settings)
    if (setting.iniKey) ini.setValue(setting.iniKey, setting.write(options));
  // setValue may only cache; sync forces the write, so the status below covers it.
  ini.sync();
  if (ini.status() == QSettings::NoError) return true;
  why = ini.status() == QSettings::AccessError ? "cannot be written" : "is not an INI file";
  return false;
}

}  // namespace tarnvik
