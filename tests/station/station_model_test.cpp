#include "station/station_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace tarnvik {
namespace {

TEST(StationModel, AChannelTellsOfItsStateItsStatusEveryTime) {
  StationModel model;
  QSignalSpy channel(&model, &StationModel::channelChanged);
  QSignalSpy status(&model, &StationModel::statusChanged);
  model.SetTxOn(4, true);
  model.SetTxOn(4, true);
  EXPECT_TRUE(model.TxOn(4));
  EXPECT_EQ(channel.count(), 1);
  // Drawn again each time: the icon reaches into the next row.
  model.SetStatus(2, STATUS_FILE);
  model.SetStatus(2, STATUS_FILE);
  EXPECT_EQ(status.count(), 2);
  EXPECT_EQ(model.Status(2), STATUS_FILE);
  EXPECT_EQ(model.Status(1), STATUS_OFF);
  EXPECT_FALSE(model.TxOn(16));
  model.SetTxOn(-1, true);
  EXPECT_EQ(channel.count(), 1);
}

TEST(StationModel, SettingsAreHeldAsTheStationTakesThem) {
  StationModel model;
  model.SetCallsign("dl1abc/" + QString(300, 'p'));
  EXPECT_EQ(model.Callsign(), "DL1ABC/" + QString(248, 'P'));
  model.SetDrive(-6.3);
  EXPECT_EQ(model.Settings().driveDb, -6.5);
  model.SetDrive(-99);
  EXPECT_EQ(model.Settings().driveDb, -40.0);
  QSignalSpy changed(&model, &StationModel::settingsChanged);
  model.SetFreqText("1500");
  model.SetFreqText("1500");
  EXPECT_EQ(changed.count(), 1);
}

TEST(StationModel, TheKeyFieldsReadAsTheirSettingAndBack) {
  for (const char* text : {"none", "vox", "hamlib:3073:/dev/ttyUSB0", "hamlib:1:/dev/ttyS0:19200", "rts:/dev/ttyS1",
                           "dtr:/dev/ttyS2"}) {
    SCOPED_TRACE(text);
    PttSetting setting;
    std::string why;
    ASSERT_TRUE(ParsePttSetting(text, setting, why)) << why;
    EXPECT_EQ(PttTextOf(PttFieldsOf(setting)), text);
  }
  PttFields half;  // as the operator leaves it half typed
  half.method = 2;
  half.rig = " 12 ";
  EXPECT_EQ(PttTextOf(half), "hamlib:12:");
}

}  // namespace
}  // namespace tarnvik
