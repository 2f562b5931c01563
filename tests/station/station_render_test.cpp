// A whole station rendered on the driven clock: schedules, headers with macros, the
// master list starting, wrapping up and stopping channels, decoded back from the WAV.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <set>
#include <sstream>

#include "audio/wav_file.h"
#include "app/render_front_end.h"
#include "app/station_assembly.h"
#include "psk_demod.h"
#include "signal_fixtures.h"

namespace tarnvik {
namespace {

void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class StationRender : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);  // the header's ^U and the log's times
    tzset();
    QDir(dir_.path()).mkdir("Channel-1");
    QDir(dir_.path()).mkdir("Channel-2");
    Write(dir_.filePath("Channel-1/schedule.lst"), "NEWS.TXT\n");
    Write(dir_.filePath("Channel-1/header.txt"), "hdr one ^U");
    Write(dir_.filePath("Channel-1/NEWS.TXT"), " news one ");
    Write(dir_.filePath("Channel-1/Footer.txt"), " foot one ");
    Write(dir_.filePath("Channel-2/schedule.lst"), "WX.TXT\n");
    Write(dir_.filePath("Channel-2/header.txt"), "hdr two");
    Write(dir_.filePath("Channel-2/WX.TXT"), " wx two ");
    Write(dir_.filePath("Master.lst"), "$Start=1\n$Start=2\n$Wait=20\n$Wrap=1\n$Wait=40\n$Stop=2\n");
  }
  StationFiles Files() const { return StationFiles(dir_.path()); }

  StationOptions Options(const std::string& wav) const {
    StationOptions options;
    options.settings.callsign = "N0CALL";
    options.wavPath = wav;
    options.durationSeconds = 90.0;
    options.start = "2026-12-18 10:00:00";
    return options;
  }

  QTemporaryDir dir_;
};

TEST_F(StationRender, TheMasterListDrivesTheChannelsAndEverythingDecodes) {
  std::ostringstream out, err;
  ASSERT_EQ(RunRender(Files(), Options("a.wav"), out, err), 0) << err.str();
  int rate = 0;
  std::vector<std::int16_t> samples;
  std::string why;
  ASSERT_TRUE(ReadWav(dir_.filePath("a.wav").toStdString(), rate, samples, &why)) << why;
  const std::vector<double> signal(samples.begin(), samples.end());
  const double level = testkit::kCarrierPeak * 4739.0;

  // Channel 1: header with the time, the file, again while the master list waits, then
  // the footer that $WRAP put in place.
  const std::string one = testkit::ReceiveBpsk(signal, rate, 1000.0, level);
  EXPECT_NE(one.find("\nhdr one 10:00(UTC)\r\n news one "), std::string::npos) << one;
  const auto footer = one.find("\nhdr one 10:00(UTC)\r\n foot one ");
  EXPECT_NE(footer, std::string::npos) << one;
  EXPECT_EQ(one.find(" news one ", footer), std::string::npos) << "the schedule ends at the footer";
  const std::string two = testkit::ReceiveBpsk(signal, rate, 1100.0, level);
  EXPECT_NE(two.find("\nhdr two\r\n wx two "), std::string::npos) << two;

  // The identification after the footer, in Morse: dots of two slots, dashes of six,
  // three slots between elements and eight between characters.
  const auto keys = testkit::KeyStates(signal, rate, 1000.0, level);
  std::string cw = testkit::DecodeMorse(keys);
  cw.erase(std::remove(cw.begin(), cw.end(), ' '), cw.end());
  EXPECT_NE(cw.find("DEN0CALLN0CALLPSK31/CH1"), std::string::npos) << cw;
  std::set<int> shortOn, shortOff;
  for (std::size_t i = 0; i < keys.size();) {
    const bool on = keys[i];
    int run = 0;
    while (i < keys.size() && keys[i] == on) ++i, ++run;
    if (run < 10) (on ? shortOn : shortOff).insert(run);
  }
  EXPECT_EQ(shortOn, (std::set<int>{2, 6}));
  EXPECT_EQ(shortOff, (std::set<int>{3, 8}));

  // The log tells the same story in order.
  const QStringList log = QString::fromLatin1(Read(dir_.filePath("Log/20261218.log"))).split('\n', Qt::SkipEmptyParts);
  const QStringList milestones = {"> Channel-1/NEWS.TXT", "> Channel-2/WX.TXT", "> Channel-1/Footer.txt",
                                  "> $cwid=1", "> $wrapoff=1 Completed program.", "> Script commanded STOP"};
  int at = 0;
  for (const QString& line : log) {
    if (at < milestones.size() && line.endsWith(milestones[at])) ++at;
    EXPECT_FALSE(line.contains("Underflowed")) << line.toStdString();
  }
  EXPECT_EQ(at, milestones.size()) << log.join('\n').toStdString();

  // And the same arguments render the same file.
  ASSERT_EQ(RunRender(Files(), Options("b.wav"), out, err), 0) << err.str();
  EXPECT_TRUE(Read(dir_.filePath("a.wav")) == Read(dir_.filePath("b.wav")));
}

// The bulletin timetable of a station: no master list, channel 1 started and wrapped up
// by Timetable.lst at its moments, on the render's driven clock.
TEST_F(StationRender, TheTimetableStartsAndWrapsTheBulletin) {
  QFile::remove(dir_.filePath("Master.lst"));
  Write(dir_.filePath("Timetable.lst"), "10:00:05 UTC daily $Start=1 // the bulletin\n10:00:40 $Wrap=1\n10:00:20 local Mon $Start=2\n");
  std::ostringstream out, err;
  ASSERT_EQ(RunRender(Files(), Options("t.wav"), out, err), 0) << err.str();  // a Friday
  int rate = 0;
  std::vector<std::int16_t> samples;
  std::string why;
  ASSERT_TRUE(ReadWav(dir_.filePath("t.wav").toStdString(), rate, samples, &why)) << why;
  const std::vector<double> signal(samples.begin(), samples.end());
  const double level = testkit::kCarrierPeak * 4739.0;

  const std::string one = testkit::ReceiveBpsk(signal, rate, 1000.0, level);
  const auto news = one.find("\nhdr one 10:00(UTC)\r\n news one ");
  const auto footer = one.find("\nhdr one 10:00(UTC)\r\n foot one ");
  EXPECT_NE(news, std::string::npos) << one;
  EXPECT_NE(footer, std::string::npos) << one;
  EXPECT_LT(news, footer);
  std::string cw = testkit::DecodeMorse(testkit::KeyStates(signal, rate, 1000.0, level));
  cw.erase(std::remove(cw.begin(), cw.end(), ' '), cw.end());
  EXPECT_NE(cw.find("DEN0CALLN0CALLPSK31/CH1"), std::string::npos) << cw;
  EXPECT_EQ(testkit::ReceiveBpsk(signal, rate, 1100.0, level).find("wx two"), std::string::npos)
      << "channel 2's line is for Mondays";

  const QStringList log = QString::fromLatin1(Read(dir_.filePath("Log/20261218.log"))).split('\n', Qt::SkipEmptyParts);
  const QStringList milestones = {"10:00:00 > Timetable.lst: 3 lines",
                                  "10:00:00 > Timetable line 1: 10:00:05 UTC daily $Start=1 // the bulletin",
                                  "10:00:05 > Timetable line 1: $Start=1 // the bulletin",
                                  "> Channel-1/NEWS.TXT",
                                  "10:00:40 > Timetable line 2: $Wrap=1",
                                  "> Channel-1/Footer.txt",
                                  "> $cwid=1",
                                  "> $wrapoff=1 Completed program."};
  int at = 0;
  for (const QString& line : log)
    if (at < milestones.size() && line.contains(milestones[at])) ++at;
  EXPECT_EQ(at, milestones.size()) << log.join('\n').toStdString();
}

// A plan's channels send their schedules in their own modes at their own tones, and a
// $Mode from the master list moves a channel for the rest of the run.
TEST_F(StationRender, APlansChannelsSendTheirSchedulesInTheirModesAndModeMovesOne) {
  Write(dir_.filePath("ChannelPlan.ini"), "2 QPSK63 1250 -3\n");
  Write(dir_.filePath("Master.lst"), "$Start=1\n$Start=2\n$Wait=20\n$Mode=1,BPSK125,2800\n");
  StationOptions options = Options("plan.wav");
  options.durationSeconds = 45.0;
  std::ostringstream out, err;
  ASSERT_EQ(RunRender(Files(), options, out, err), 0) << err.str();
  int rate = 0;
  std::vector<std::int16_t> samples;
  std::string why;
  ASSERT_TRUE(ReadWav(dir_.filePath("plan.wav").toStdString(), rate, samples, &why)) << why;
  const std::vector<double> signal(samples.begin(), samples.end());
  const double level = testkit::kCarrierPeak * 4739.0;

  const std::string two = testkit::ReceiveQpsk(signal, rate, 1250.0, level * std::pow(10.0, -3.0 / 20), 128);
  EXPECT_NE(two.find("\nhdr two\r\n wx two "), std::string::npos) << two;
  const std::string before = testkit::ReceiveBpsk(signal, rate, 1000.0, level);
  EXPECT_NE(before.find("\nhdr one 10:00(UTC)\r\n news one "), std::string::npos) << before;
  const std::string after = testkit::ReceiveBpsk(signal, rate, 2800.0, level, 64);
  EXPECT_NE(after.find("\nhdr one 10:00(UTC)\r\n news one "), std::string::npos) << after;
  EXPECT_NE(out.str().find("> Channel 1 for this run: BPSK125 at 2800 Hz"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find(", plan: ChannelPlan.ini, 1 line"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace tarnvik

namespace tarnvik {
namespace {

// While a file goes out the channel's program has it on the air, the schedule already
// on its next entry; the box shows the file, not the next one the log has not named yet.
TEST_F(StationRender, WhileAFileGoesOutItIsTheEntryOnTheAir) {
  Write(dir_.filePath("Channel-1/schedule.lst"), "NEWS.TXT\nWX.TXT\n");
  Write(dir_.filePath("Channel-1/NEWS.TXT"), QByteArray(" the news, read out slowly ").repeated(3));
  Write(dir_.filePath("Channel-1/WX.TXT"), " wx ");
  Write(dir_.filePath("Master.lst"), "$Start=1\n");
  StationOptions options = Options("air.wav");
  options.durationSeconds = 30.0;
  RenderWatch watch;
  watch.atSeconds = 20.0;
  QString onAir, next, shown;
  bool wxLogged = true;
  watch.at = [&](StationAssembly& station) {
    const ChannelProgram& program = station.Programs()[0];
    onAir = program.OnAir();
    next = program.Next();
    shown = program.Shown();
    wxLogged = station.Log().Recent().join('\n').contains("Channel-1/WX.TXT");
  };
  std::ostringstream out, err;
  ASSERT_EQ(RunRender(Files(), options, out, err, watch), 0) << err.str();
  EXPECT_EQ(onAir, "NEWS.TXT") << out.str();
  EXPECT_EQ(next, "WX.TXT");
  EXPECT_EQ(shown, "NEWS.TXT");
  EXPECT_FALSE(wxLogged);
}

}  // namespace
}  // namespace tarnvik
