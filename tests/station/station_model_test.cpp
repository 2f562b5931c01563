/*
 * Checks the state a station window shows: setters that normalise and signal, conversion between
 * key settings and their text, counters, and the wording of time spans. Most tests drive
 * StationModel directly and watch its signals with QSignalSpy. The counts test takes the longer
 * path, where an EngineOutbox queues events and Drain applies them through StationEvents to the
 * model and the operator log.
 */
#include "station/station_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QDir>
#include <QTemporaryDir>

#include "engine/engine_outbox.h"
#include "station/operator_log.h"
#include "station/station_clock.h"
#include "station/station_events.h"

#include "station/duration_text.h"

namespace tarnvik {
namespace {

// Setting the transmitter to the value it already has signals nothing, while a repeated status
// signals again. Channels count from 0, so 16 is one past the end and reads as off, and setting -1
// is ignored without a signal.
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
  // The seven characters of the prefix and 248 of the 300 letters make 255, where the callsign is
  // cut; it is also put in upper case.
  EXPECT_EQ(model.Callsign(), "DL1ABC/" + QString(248, 'P'));
  model.SetDrive(-6.3);
  // Drive is held in half steps, so -6.3 becomes -6.5, and -99 stops at the lower limit of -40.
  EXPECT_EQ(model.Settings().driveDb, -6.5);
  model.SetDrive(-99);
  EXPECT_EQ(model.Settings().driveDb, -40.0);
  QSignalSpy changed(&model, &StationModel::settingsChanged);
  model.SetFreqText("1500");
  model.SetFreqText("1500");
  EXPECT_EQ(changed.count(), 1);
}

TEST(StationModel, TheKeyFieldsReadAsTheirSettingAndBack) {
  // Each text goes to a setting, then to the window's fields, and back; the optional speed at the
  // end must survive when given and not appear when absent.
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
  // Spaces around the rig number are dropped, and the empty port still leaves its colon.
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
  // The space counts as a character, so this makes five on channel 2; the line feed on channel 15
  // counts as one.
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
  EXPECT_EQ(model.Counters().cardReopens, 0u);
  EXPECT_TRUE(log.Recent().back().endsWith("ERROR - Output buffers Underflowed")) << log.Recent().back().toStdString();
}

TEST(StationModel, ACardAwayIsRunningWithoutAirAndItsTimeIsCounted) {
  StationModel model;
  const QDateTime lost(QDate(2026, 12, 18), QTime(19, 0, 0));
  model.SetRunPhase(StationModel::Phase::kRunning);
  QSignalSpy card(&model, &StationModel::cardChanged);
  model.CardLost(lost);
  EXPECT_TRUE(model.CardAway());
  EXPECT_EQ(model.StateText(), "Waiting for the sound card");
  model.CardTried(1);
  model.CardTried(2);
  EXPECT_EQ(model.CardTries(), 2);
  EXPECT_EQ(model.OffAirMs(lost.addSecs(30)), 30000);
  EXPECT_EQ(model.CardWaitEnded(lost.addSecs(75), true), 75000);
  EXPECT_FALSE(model.CardAway());
  EXPECT_EQ(model.StateText(), "Running");
  // A second wait that Stop ends, and a clock set back that counts nothing.
  model.CardLost(lost.addSecs(100));
  // The clock has gone back ten seconds since the loss, and the negative span counts as 0 instead
  // of shrinking the total.
  EXPECT_EQ(model.CardWaitEnded(lost.addSecs(90), false), 0);
  EXPECT_EQ(model.CardWaitEnded(lost.addSecs(200), false), 0) << "no wait to end";
  const StationCounters& counters = model.Counters();
  EXPECT_EQ(counters.cardLosses, 2u);
  EXPECT_EQ(counters.cardTries, 2u);
  EXPECT_EQ(counters.cardReopens, 1u);
  EXPECT_EQ(counters.offAirMs, 75000);
  // Two losses, two tries and two ended waits make six; the call with no wait to end adds no
  // signal.
  EXPECT_EQ(card.count(), 6);
  model.SetRunPhase(StationModel::Phase::kStopping);
  EXPECT_EQ(model.StateText(), "Stopping");
  model.SetRunPhase(StationModel::Phase::kStopped);
  EXPECT_EQ(model.StateText(), "Stopped");
}

// The cases sit around the changes of unit: 9949 ms still shows a tenth, 9999 ms rounds to a plain
// 10 s, and 59600 ms rounds up to a minute. A zero second part is left out, and 280800000 ms is 78
// hours, hence 3 d 6 h.
TEST(DurationText, SaysASpanAsTheLogDoes) {
  const struct {
    std::int64_t ms;
    const char* text;
  } cases[] = {{-5, "0 ms"},      {0, "0 ms"},           {250, "250 ms"},    {1000, "1 s"},
               {2500, "2.5 s"},   {9949, "9.9 s"},       {9999, "10 s"},     {10400, "10 s"},
               {45000, "45 s"},   {59600, "1 min"},      {60000, "1 min"},   {194000, "3 min 14 s"},
               {3600000, "1 h"},  {7500000, "2 h 5 min"}, {86400000, "1 d"}, {280800000, "3 d 6 h"}};
  for (const auto& c : cases) EXPECT_EQ(DurationText(c.ms), c.text) << c.ms;
}

}  // namespace
}  // namespace tarnvik
