#include "station/station_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QDir>
#include <QTemporaryDir>

#include "engine/engine_outbox.h"
#include "station/operator_log.h"
#include "station/station_clock.h"
#include "station/station_events.h"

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

// The engine's figures are counted as the window thread applies its events, channel by
// channel; the underflow's log line stays as it was.
TEST(StationCounts, TheEnginesEventsAreCountedAsTheyAreApplied) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid() && QDir(dir.path()).mkdir("Log"));
  DrivenClock clock(QDateTime(QDate(2026, 12, 18), QTime(9, 30, 0)));
  OperatorLog log(clock, dir.filePath("Log"));
  StationModel model;
  StationEvents events(model, log);
  EngineOutbox outbox;
  for (const char c : QByteArray("CQ DX")) outbox.CharacterSent(2, static_cast<std::uint8_t>(c), 1);
  outbox.RsidSent(2);
  outbox.CharacterSent(15, '\n', 2);
  static_cast<SoundLog&>(outbox).UnderflowLine(kUnderflowText);
  outbox.RsidSent(2);
  outbox.Drain(events);
  const StationCounts& counts = model.Counts();
  for (int c = 0; c < kChannelCount; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(counts.channels[c].charactersSent, c == 2 ? 5u : c == 15 ? 1u : 0u);
    EXPECT_EQ(counts.channels[c].rsidBursts, c == 2 ? 2u : 0u);
    EXPECT_EQ(counts.channels[c].filesSent, 0u);
  }
  EXPECT_EQ(counts.underflows, 1u);
  EXPECT_EQ(counts.cardReopens, 0u);
  EXPECT_TRUE(log.Recent().back().endsWith("ERROR - Output buffers Underflowed")) << log.Recent().back().toStdString();
}

}  // namespace
}  // namespace tarnvik
