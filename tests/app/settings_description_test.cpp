// The settings are described once: a setting added to the description alone reaches the
// command line, --help, the manual page, Station.ini and the web console's settings.
#include "station/settings_description.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "app/command_line.h"
#include "app/man_page.h"
#include "station/station_ini.h"

namespace tarnvik {
namespace {

// One more setting, described as the station's own are. It keeps its value in a field
// the options already have, so that nothing but the description is new.
std::vector<SettingDescription> WithBeacon() {
  std::vector<SettingDescription> settings(StationSettings().begin(), StationSettings().end());
  settings.push_back({"Beacon Minutes", SettingDescription::Type::kInteger, 0, 1440,
                      "how often the beacon sends, in minutes", "BeaconMinutes", "--beacon-minutes", "MIN",
                      "beaconMinutes", [](const StationOptions& o) { return QString::number(o.settings.epochValue); },
                      [](const QString& v, StationOptions& o, QString& why) {
                        bool ok = false;
                        const int minutes = v.toInt(&ok);
                        if (!ok || minutes < 0 || minutes > 1440) {
                          why = "is not 0 to 1440 minutes";
                          return false;
                        }
                        o.settings.epochValue = minutes;
                        return true;
                      }});
  return settings;
}

TEST(SettingsDescription, ASettingAddedToTheDescriptionAloneAppearsEverywhere) {
  const std::vector<SettingDescription> settings = WithBeacon();
  const SettingDescription& beacon = settings.back();

  const std::string help = UsageText(settings);
  EXPECT_NE(help.find("--beacon-minutes MIN"), std::string::npos) << help;
  EXPECT_NE(help.find("how often the beacon sends, in minutes (default: 1)"), std::string::npos) << help;
  const std::string page = ManPage("0", settings);
  EXPECT_NE(page.find(".B \\-\\-beacon\\-minutes \\fIMIN\\fR"), std::string::npos);
  EXPECT_NE(page.find(std::string(StationSettings().back().iniKey) + ", BeaconMinutes, each taking"), std::string::npos);

  StationOptions options;
  std::string error;
  ASSERT_TRUE(beacon.ReadOption("15", options, error)) << error;
  EXPECT_FALSE(beacon.ReadOption("9999", options, error));
  EXPECT_EQ(error, "'9999' is not 0 to 1440 minutes");
  EXPECT_EQ(SettingsJson(options, settings).value("beaconMinutes").toInt(), 15);

  QTemporaryDir dir;
  const QString path = dir.filePath(kStationIniFile);
  QString why;
  ASSERT_TRUE(WriteStationIni(path, options, why, settings));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("BeaconMinutes=15"));
  StationOptions read;
  std::vector<std::string> notes;
  ReadStationIni(path, read, notes, {}, settings);
  EXPECT_TRUE(notes.empty()) << notes.front();
  EXPECT_EQ(read.settings.epochValue, 15);
  // Without it in the description the key is one this version does not know.
  ReadStationIni(path, read, notes);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("BeaconMinutes is no setting of this version"), std::string::npos);
}

// What the table says of the station's own settings holds: every option a setting names
// is one the command line takes, and every key one Station.ini keeps.
TEST(SettingsDescription, EverySettingsOptionIsTakenAndItsValueKept) {
  for (const SettingDescription& s : StationSettings()) {
    SCOPED_TRACE(s.name);
    ASSERT_NE(s.option, nullptr);
    const QString value = s.write(StationOptions{});
    CommandLine line;
    std::string error;
    std::vector<std::string> args = {s.option};
    if (!s.IsSwitch()) args.push_back(value.isEmpty() ? "x" : value.toStdString());
    if (!value.isEmpty() || s.IsSwitch()) {
      EXPECT_TRUE(ParseCommandLine(args, line, error)) << error;
    }
    EXPECT_EQ(FindSetting(s.iniKey), &s);
    EXPECT_EQ(FindSetting(s.option), &s);
  }
  EXPECT_EQ(SettingsJson(StationOptions{}).keys(),
            (QStringList{"callsign", "card", "drive", "freq", "metrics", "mode", "rate", "shift"}));
}

}  // namespace
}  // namespace tarnvik
