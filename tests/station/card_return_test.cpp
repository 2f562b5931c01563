// A station whose sound card fails while it runs and comes back: the real engine thread,
// real files and a driven clock; only the card is a fake that goes and returns on cue.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <mutex>

#include "audio/borrowed_sink.h"
#include "psk_demod.h"
#include "returning_card.h"
#include "signal_fixtures.h"
#include "station/station.h"
#include "station_ports.h"

namespace tarnvik {
namespace {

using testkit::ReturningCard;

constexpr int kPatience = 60000;  // ms; a bound for sanitizer builds, not a measurement
const QByteArray kHeader = "de TEST\r\n";
const QByteArray kNews = "QST the news of the day, read out in full and kept whole\r\n";
// What the channel sends of it: a line end, the header, a line end, the file.
const QByteArray kPassage = "\r\n" + kHeader + "\r\n" + kNews;

void WriteFile(const QString& path, const QByteArray& data) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(data), data.size());
}

// A station in a fresh directory on the returning card and a driven clock: channel 1
// sends NEWS.TXT, the master list holds a wait and then stops the channel.
struct CardStation {
  explicit CardStation(std::chrono::milliseconds unit = std::chrono::milliseconds(1),
                       std::function<std::vector<OutputDeviceInfo>()> cards = {})
      : files(dir.path()), clock(QDateTime(QDate(2026, 12, 18), QTime(9, 30, 0))) {
    EXPECT_TRUE(dir.isValid());
    QDir().mkdir(files.Path("Channel-1"));
    WriteFile(files.Path("Channel-1/header.txt"), kHeader);
    WriteFile(files.Path("Channel-1/schedule.lst"), "NEWS.TXT\r\n");
    WriteFile(files.Path("Channel-1/NEWS.TXT"), kNews);
    WriteFile(files.Path("Master.lst"), "$Wait=300\r\n$Stop=1\r\n");
    StationWiring wiring;
    wiring.files = files;
    wiring.output = [this] { return std::make_unique<BorrowedSink>(card); };
    wiring.messageBox = [this](const QString& text, bool) { boxes << text; };
    wiring.cardRetryUnit = unit;
    wiring.cards = std::move(cards);
    station = std::make_unique<StationAssembly>(clock, std::move(wiring));
    QObject::connect(&station->Core(), &Station::characterSent, [this](int channel, std::uint8_t c) {
      if (channel == 0) echo += static_cast<char>(c);
    });
  }
  ~CardStation() { station.reset(); }

  // Run with the master list enabled, channel 1 switched on as the master list would.
  void Run(const StationOptions& options = {}) {
    station->Initialise(options);
    station->Model().SetMasterEnabled(true);
    station->OnRun();
    ASSERT_TRUE(QTest::qWaitFor([&] { return station->ChannelControls()[0].Available(); }, kPatience));
    station->Master().RunEntryCommand("$Start=1");
  }
  // Lets the station's clock run until pred holds.
  bool RunUntil(const std::function<bool()>& pred) {
    return QTest::qWaitFor([&] {
      clock.Advance(500);
      return pred();
    }, kPatience);
  }
  // The station's events until pred holds, its clock standing still.
  bool WaitUntil(const std::function<bool()>& pred) {
    return QTest::qWaitFor([&] {
      station->DrainEngineEvents();
      return pred();
    }, kPatience);
  }
  QStringList Lines(const QString& start) const {
    QStringList lines;
    for (const QString& item : station->Log().Recent())
      if (item.mid(11).startsWith(start)) lines << item.mid(11);  // without "hh:mm:ss > "
    return lines;
  }
  StationModel& Model() { return station->Model(); }

  QTemporaryDir dir;
  StationFiles files;
  ReturningCard card;
  DrivenClock clock;
  QStringList boxes;
  QByteArray echo;
  std::unique_ptr<StationAssembly> station;
};

TEST(StationCard, ACardThatFailsWhileRunningIsWaitedForAndTheStationCarriesOnWhereItStood) {
  CardStation s;
  // Played block by block until the file is under way: then the card goes, in its middle.
  s.card.PlayByHand();
  s.Run();
  ASSERT_TRUE(s.RunUntil([&] {
    s.card.Step();
    return s.echo.size() >= kPassage.size() - kNews.size() + 4;
  })) << s.echo.toStdString();
  const MasterScript& master = s.Model().Master();
  ASSERT_TRUE(master.Held()) << "the master list waits its 300 s";

  s.card.Unplug();
  ASSERT_TRUE(s.WaitUntil([&] { return s.Model().CardAway(); }));
  EXPECT_TRUE(s.station->Running());
  EXPECT_EQ(s.Model().RunPhase(), StationModel::Phase::kRunning);
  EXPECT_EQ(s.Model().StateText(), "Waiting for the sound card");
  // Said once: the failure as the operator knows it, and what the station does about it.
  ASSERT_EQ(s.boxes.size(), 1);
  EXPECT_TRUE(s.boxes[0].startsWith(AudioFailureText(ReturningCard::kGone))) << s.boxes[0].toStdString();
  EXPECT_EQ(s.Lines(AudioFailureText(ReturningCard::kGone)).size(), 1);
  EXPECT_EQ(s.Lines("Sound card lost").size(), 1);
  EXPECT_EQ(s.Lines("Sound card lost")[0],
            "Sound card lost - off the air, the transmitter unkeyed, every channel held where it stands; Card '-1 "
            "Auto' is opened again after 1 ms, 2 ms, 4 ms ... then every 30 ms");

  const QByteArray echoed = s.echo;
  const int cursor = master.Cursor();
  const std::int64_t holdUntil = master.HoldUntil();
  ASSERT_TRUE(s.WaitUntil([&] { return s.Model().CardTries() >= 4; }));
  // A line for the first try, then none within the minute however many tries.
  ASSERT_EQ(s.Lines("Sound card still away").size(), 1);
  EXPECT_TRUE(s.Lines("Sound card still away")[0].startsWith("Sound card still away after 0 ms: try 1 - " +
                                                             QString(AudioFailureText(ReturningCard::kAbsent))))
      << s.Lines("Sound card still away")[0].toStdString();
  // Past the master list's wait and the schedule's ticks: nothing moves while nothing plays.
  s.clock.Advance(400 * 1000);
  const int tries = s.Model().CardTries();
  ASSERT_TRUE(s.WaitUntil([&] { return s.Model().CardTries() >= tries + 2; }));
  EXPECT_EQ(s.Lines("Sound card still away").size(), 2);
  EXPECT_TRUE(s.Lines("Sound card still away")[1].startsWith("Sound card still away after 6 min 40 s: try "));
  EXPECT_EQ(s.echo, echoed);
  EXPECT_EQ(master.Cursor(), cursor);
  EXPECT_TRUE(s.Model().TxOn(0)) << "the master list's $Stop=1 would have switched it off";
  EXPECT_EQ(s.Model().Program(0).OnAir(), "NEWS.TXT");
  EXPECT_EQ(s.Model().Counters().cardLosses, 1u);
  EXPECT_EQ(s.Model().Counters().offAirMs, 0);
  EXPECT_EQ(s.Model().OffAirMs(s.clock.Now()), 400 * 1000);

  ASSERT_LT(s.echo.size(), kPassage.size()) << "the card went before the file was sent whole";
  s.card.PlayFreely();
  s.card.Plug();
  ASSERT_TRUE(s.WaitUntil([&] { return !s.Model().CardAway(); }));
  ASSERT_EQ(s.Lines("Sound card back").size(), 1);
  EXPECT_TRUE(s.Lines("Sound card back")[0].startsWith("Sound card back after 6 min 40 s off the air (try "));
  EXPECT_TRUE(s.Lines("Sound card back")[0].endsWith("): the station carries on where it stood"));
  EXPECT_EQ(s.Model().StateText(), "Running");
  EXPECT_EQ(s.Model().Counters().cardReopens, 1u);
  EXPECT_EQ(s.Model().Counters().offAirMs, 400 * 1000);
  EXPECT_GE(s.Model().Counters().cardTries, 6u);
  // The wait keeps the time it had left.
  EXPECT_EQ(master.HoldUntil(), holdUntil + 400);
  // The file goes on from where it stood, to its end, and the channel is free again.
  ASSERT_TRUE(s.RunUntil([&] { return s.echo.contains(kNews); })) << s.echo.toStdString();
  EXPECT_TRUE(s.echo.startsWith(kPassage)) << s.echo.toStdString();
  s.station->OnStop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !s.station->Running(); }, kPatience));

  // On the air, as a receiver decodes what the card played: the passage whole, not a
  // character lost or doubled across the gap.
  const std::vector<std::int16_t> played = s.card.PlayedSamples();
  const std::vector<double> signal(played.begin(), played.end());
  const std::string air = testkit::ReceiveBpsk(signal, 8000, 1000.0, testkit::kCarrierPeak * 4739.0);
  EXPECT_EQ(air.rfind(kPassage.toStdString(), 0), 0u) << air;
  EXPECT_EQ(s.card.Played(), s.card.Written());
}

TEST(StationCard, StopWhileTheCardIsAwayStopsAsUsual) {
  // An hour between tries: the station must not wait for the next.
  CardStation s(std::chrono::hours(1));
  s.Run();
  ASSERT_TRUE(s.RunUntil([&] { return s.echo.size() >= 3; }));
  s.card.Unplug();
  ASSERT_TRUE(s.WaitUntil([&] { return s.Model().CardAway(); }));
  s.clock.Advance(90 * 1000);
  bool stopped = false;
  QObject::connect(&s.station->Core(), &Station::stopped, [&] { stopped = true; });
  s.station->OnStop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return stopped; }, kPatience));
  EXPECT_FALSE(s.station->Running());
  EXPECT_FALSE(s.station->LastRunFailed());
  EXPECT_EQ(s.Model().RunPhase(), StationModel::Phase::kStopped);
  EXPECT_FALSE(s.Model().CardAway());
  EXPECT_EQ(s.Model().StateText(), "Stopped");
  EXPECT_EQ(s.Model().Counters().offAirMs, 90 * 1000);
  EXPECT_EQ(s.Model().Counters().cardReopens, 0u);
  EXPECT_EQ(s.Lines("Sound card still away after 1 min 30 s: the wait ends with Stop").size(), 1);
  EXPECT_TRUE(s.station->Log().Recent().last().mid(11).startsWith("Stop: "));
  EXPECT_TRUE(s.card.ReopenedDevices().empty());
}

TEST(StationCard, ACardIsLookedUpByItsNameAndOpenedWhereverItComesBack) {
  // The devices as PortAudio would list them: the interface, gone, then back under
  // another number behind a card that came up first.
  std::mutex mutex;
  std::vector<OutputDeviceInfo> devices = {{0, "USB Audio CODEC: - (hw:1,0)", "ALSA", 48000, false},
                                           {1, "default", "ALSA", 44100, true}};
  auto listed = [&] {
    std::lock_guard lock(mutex);
    return devices;
  };
  CardStation s(std::chrono::milliseconds(1), listed);
  StationOptions options;
  options.cardText = "usb audio codec";
  s.Run(options);
  ASSERT_TRUE(s.RunUntil([&] { return s.echo.size() >= 3; }));
  EXPECT_EQ(s.Model().CardText(), "1 USB Audio CODEC: - (hw:1,0) [ALSA]");
  {
    std::lock_guard lock(mutex);
    devices = {{0, "default", "ALSA", 44100, true}};
  }
  s.card.Unplug();
  ASSERT_TRUE(s.WaitUntil([&] { return s.Model().CardTries() >= 3; }));
  ASSERT_FALSE(s.Lines("Sound card still away").isEmpty());
  EXPECT_TRUE(s.Lines("Sound card still away")[0].endsWith(" - the card is not among the devices; the next in 2 ms"))
      << s.Lines("Sound card still away")[0].toStdString();
  EXPECT_TRUE(s.card.ReopenedDevices().empty()) << "never the number it had: that is another device now";
  {
    std::lock_guard lock(mutex);
    devices = {{0, "HDA Intel PCH: ALC892 Analog (hw:0,0)", "ALSA", 48000, false},
               {1, "USB Audio CODEC: - (hw:2,0)", "ALSA", 48000, false},
               {2, "default", "ALSA", 44100, true}};
  }
  s.card.Plug();
  ASSERT_TRUE(s.WaitUntil([&] { return !s.Model().CardAway(); }));
  EXPECT_EQ(s.card.ReopenedDevices(), std::vector<int>{1});
  ASSERT_EQ(s.Lines("Sound card back").size(), 1);
  EXPECT_TRUE(s.Lines("Sound card back")[0].endsWith(", now device 2: the station carries on where it stood"))
      << s.Lines("Sound card back")[0].toStdString();
  s.station->OnStop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !s.station->Running(); }, kPatience));
}

TEST(StationCard, WhileTheCardIsAwayTextIsTakenAndGoesOutWhenItReturns) {
  CardStation s;
  s.Run();
  ASSERT_TRUE(s.RunUntil([&] { return s.echo.contains(kNews); }));
  s.card.Unplug();
  ASSERT_TRUE(s.WaitUntil([&] { return s.Model().CardAway(); }));
  // What a remote user or the web console sends meanwhile waits in the channel.
  const QByteArray typed = " typed while off the air ";
  ASSERT_TRUE(s.station->ChannelControls()[0].SendText(typed.toStdString()));
  s.card.Plug();
  ASSERT_TRUE(s.WaitUntil([&] { return !s.Model().CardAway(); }));
  EXPECT_TRUE(s.RunUntil([&] { return s.echo.contains(typed); })) << s.echo.toStdString();
  s.station->OnStop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !s.station->Running(); }, kPatience));
}

}  // namespace
}  // namespace tarnvik
