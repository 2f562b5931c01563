// A running station when things break under it: a stalled sound card, a vanished log
// directory or channel file, an access file replaced while users type, and SIGTERM
// while a producer waits for queue space. Real engine thread, real files and sockets;
// only the sound card is a fake the test plays.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include "audio/borrowed_sink.h"
#include "audio/wav_file_sink.h"
#include "station/station.h"
#include "engine_fixtures.h"
#include "fake_sink.h"
#include "station_ports.h"

namespace tarnvik {
namespace {

using testkit::FakeSink;

constexpr int kPatience = 60000;  // ms; a bound for sanitizer builds, not a measurement

void WriteFile(const QString& path, const QByteArray& data) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(data), data.size());
}

// Plays the fake sink as fast as the engine fills it, forgetting what it played so
// that a long unpaced run stays small; counts every buffer.
class Player {
 public:
  Player(FakeSink& device, FakeSink::Shared& shared)
      : shared_(shared), thread_([this, &device] {
          while (!stop_.load()) {
            if (!device.Complete()) {
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
              continue;
            }
            std::lock_guard lock(shared_.mutex);
            forgotten_ += shared_.played.size();
            shared_.played.clear();
          }
        }) {}
  ~Player() {
    stop_ = true;
    thread_.join();
  }
  std::size_t Played() {
    std::lock_guard lock(shared_.mutex);
    return forgotten_ + shared_.played.size();
  }

 private:
  FakeSink::Shared& shared_;
  std::size_t forgotten_ = 0;  // guarded by shared_.mutex
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A station in a fresh directory on the fake sink and a driven clock, its Enable box
// checked; message boxes are recorded.
struct FaultRig {
  FaultRig() : files(dir.path()), clock(QDateTime(QDate(2026, 12, 18), QTime(9, 30, 0))) {
    EXPECT_TRUE(dir.isValid());
    StationWiring wiring;
    wiring.files = files;
    wiring.output = [this] { return std::make_unique<BorrowedSink>(device); };
    wiring.messageBox = [this](const QString& text, bool) { boxes << text; };
    station = std::make_unique<StationAssembly>(clock, std::move(wiring));
  }
  ~FaultRig() { station.reset(); }
  // A channel with a header and a one-file schedule, before Initialise.
  void Channel(int n, const QByteArray& file, const QByteArray& text) {
    const QString directory = files.Path(QString("Channel-%1").arg(n));
    QDir().mkdir(directory);
    WriteFile(directory + "/header.txt", "de TEST\r\n");
    WriteFile(directory + "/schedule.lst", file + "\r\n");
    WriteFile(directory + "/" + QString::fromLatin1(file), text);
  }
  void RunChannels(std::initializer_list<int> channels) {
    station->Initialise();
    station->Model().SetMasterEnabled(true);
    station->OnRun();
    for (int n : channels) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return station->ChannelControls()[n - 1].Available(); }, kPatience));
      station->Master().RunEntryCommand("$Start=" + QByteArray::number(n));
    }
  }
  // Stop as the operator presses it; the station completes it once the engine has ended.
  void Stop() {
    station->OnStop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !station->Running(); }, kPatience));
  }
  int Count(const QString& line) const {
    int count = 0;
    for (const QString& item : station->Log().Recent()) count += item == line || item.endsWith("> " + line);
    return count;
  }
  // Lets the schedule timer run until pred holds.
  bool RunUntil(const std::function<bool()>& pred) {
    return QTest::qWaitFor([&] {
      clock.Advance(500);
      return pred();
    }, kPatience);
  }

  QTemporaryDir dir;
  StationFiles files;
  FakeSink::Shared dev;
  FakeSink device{dev};
  DrivenClock clock;
  QStringList boxes;
  std::unique_ptr<StationAssembly> station;
};

TEST(StationFaults, AStalledOutputReachesTheOperatorAndTheStationReturnsToStopped) {
  FaultRig rig;
  rig.station->Initialise();
  rig.station->OnRun();
  {
    testkit::AutoPlayer player(rig.device);
    ASSERT_TRUE(testkit::WaitFor(rig.dev, [](auto& s) { return s.played.size() >= 6; }));
  }  // the card stops reporting buffers done
  // The station goes back to its stopped state by itself, the error told and logged.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.station->Running(); }, kPatience));
  EXPECT_EQ(rig.boxes, QStringList{"Timed out waiting for output buffers"});
  EXPECT_EQ(rig.Count("Timed out waiting for output buffers"), 1);
  EXPECT_TRUE(rig.station->LastRunFailed());
  rig.Stop();  // nothing left to stop
  EXPECT_FALSE(rig.station->Running());
  EXPECT_EQ(rig.station->Model().RunPhase(), StationModel::Phase::kStopped);
  EXPECT_FALSE(rig.station->Model().CardInUse());
  EXPECT_TRUE(rig.station->CanClose());
}

TEST(StationFaults, ALogDirectoryGoneMidRunIsReportedAndTransmissionGoesOn) {
  FaultRig rig;
  rig.Channel(1, "NEWS.TXT", "QST QST\r\n");
  Player player(rig.device, rig.dev);
  rig.RunChannels({1});
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Count("Channel-1/NEWS.TXT") > 0; }));
  // Replaced by a file, so that nothing can create it again either.
  ASSERT_TRUE(QDir(rig.files.Path("Log")).removeRecursively());
  WriteFile(rig.files.Path("Log"), "not a directory");
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Count(OperatorLog::kCannotOpenText) > 0; }));
  const std::size_t played = player.Played();
  const int sent = rig.Count("Channel-1/NEWS.TXT");
  // Each further line of the file means the engine sent the last one to its end; the
  // lines are still shown, and the failure is said once.
  EXPECT_TRUE(rig.RunUntil([&] { return rig.Count("Channel-1/NEWS.TXT") >= sent + 2; }));
  EXPECT_TRUE(QTest::qWaitFor([&] { return player.Played() > played + 2; }, kPatience));
  EXPECT_TRUE(rig.station->Running());
  EXPECT_FALSE(rig.station->EngineEnded());
  EXPECT_TRUE(rig.boxes.isEmpty()) << rig.boxes.join('|').toStdString();
  EXPECT_EQ(rig.Count(OperatorLog::kCannotOpenText), 1);
  EXPECT_TRUE(rig.station->Log().FileFailed());
  rig.Stop();
}

TEST(StationFaults, AChannelFileGoneMidScheduleIsLoggedAndTheOtherChannelsGoOn) {
  FaultRig rig;
  rig.Channel(1, "NEWS.TXT", "QST QST\r\n");
  rig.Channel(2, "WX.TXT", "WX FAIR\r\n");
  Player player(rig.device, rig.dev);
  rig.RunChannels({1, 2});
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Count("Channel-1/NEWS.TXT") > 0; }));
  ASSERT_TRUE(QFile::remove(rig.files.Path("Channel-1/NEWS.TXT")));
  const QString error = "*Err TXFileWindowInput - Channel-1/NEWS.TXT: no such file - nothing sent";
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Count(error) > 0; }));
  const int sentBefore = rig.Count("Channel-2/WX.TXT");
  const int newsBefore = rig.Count("Channel-1/NEWS.TXT");
  // Channel 2 only sends its file again once the engine has sent the last one whole.
  EXPECT_TRUE(rig.RunUntil([&] { return rig.Count("Channel-2/WX.TXT") >= sentBefore + 2; }));
  // The broken channel is told once, not at every tick, and sends nothing meanwhile.
  EXPECT_EQ(rig.Count(error), 1);
  EXPECT_EQ(rig.Count("Channel-1/NEWS.TXT"), newsBefore);
  EXPECT_TRUE(rig.station->Running());
  EXPECT_FALSE(rig.station->EngineEnded());
  EXPECT_TRUE(rig.station->Model().TxOn(0));
  // The file comes back: the channel sends it again.
  WriteFile(rig.files.Path("Channel-1/NEWS.TXT"), "QST QST\r\n");
  EXPECT_TRUE(rig.RunUntil([&] { return rig.Count("Channel-1/NEWS.TXT") > newsBefore; }));
  EXPECT_TRUE(rig.boxes.isEmpty()) << rig.boxes.join('|').toStdString();
  // The log file has the error too, not only the status list.
  QFile log(rig.dir.filePath("Log/20261218.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains(error.toLatin1()));
  rig.Stop();
}

// Sixteen consecutive ports nothing listens on at the moment, from start on; below the
// ephemeral range, where callers elsewhere on the machine would take them.
int FreePortBase(int start) {
  for (int base = start; base + kChannelCount < 32768; base += kChannelCount) {
    bool free = true;
    std::vector<std::unique_ptr<QTcpServer>> probes;
    for (int c = 0; c < kChannelCount && free; ++c) {
      auto& probe = probes.emplace_back(std::make_unique<QTcpServer>());
      free = probe->listen(QHostAddress::Any, static_cast<quint16>(base + c));
    }
    if (free) return base;
  }
  return 0;
}

struct User {
  explicit User(int port) {
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
    socket.connectToHost("127.0.0.1", static_cast<quint16>(port));
  }
  bool WaitFor(const QByteArray& text) {
    return QTest::qWaitFor([&] { return received.contains(text); }, kPatience);
  }
  QTcpSocket socket;
  QByteArray received;
};

TEST(StationFaults, APasswordFileReplacedWhileAUserTypesKeepsTheUserAndChecksTheNextCaller) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const StationFiles files(dir.path());
  WriteFile(files.Path("PASSWORD.ini"), "Alice 0xFFFFFFFF\n");
  {
    RealClock clock;
    QStringList boxes;
    std::unique_ptr<StationAssembly> running;
    int base = 10000 + static_cast<int>(getpid() % 1000) * kChannelCount;
    // Another program may take a probed port before Run opens it: then the next base.
    for (int attempt = 0; attempt < 20 && !running; ++attempt) {
      base = FreePortBase(base);
      ASSERT_NE(base, 0);
      StationWiring wiring;
      wiring.files = files;
      wiring.output = [] { return MakeNullSink(); };
      wiring.messageBox = [&](const QString& text, bool) { boxes << text; };
      AssemblyWiring doors;
      doors.telnetPortBase = base;
      running = std::make_unique<StationAssembly>(clock, std::move(wiring), doors);
      running->Initialise();
      running->OnRun();
      if (testkit::WaitForListenPorts(*running, kPatience) && boxes.isEmpty()) break;
      running.reset();
      boxes.clear();
      base += kChannelCount;
    }
    ASSERT_TRUE(running) << "no free ports";
    StationAssembly& station = *running;

    User alice(base);
    ASSERT_TRUE(alice.WaitFor("Please input your authentication code :"));
    alice.socket.write("Alice\r\n");
    ASSERT_TRUE(alice.WaitFor("Password accepted"));
    ASSERT_TRUE(alice.WaitFor(QByteArray(59, '-') + "\r\n"));

    // Replaced as an editor saves it: a new file renamed over the old one.
    WriteFile(files.Path("PASSWORD.new"), "Bob 0xFFFFFFFF\n");
    ASSERT_TRUE(QFile::remove(files.Path("PASSWORD.ini")));
    ASSERT_TRUE(QFile::rename(files.Path("PASSWORD.new"), files.Path("PASSWORD.ini")));

    alice.received.clear();
    alice.socket.write(" qrv1 ");
    // The echo is what the channel takes for transmission.
    EXPECT_TRUE(alice.WaitFor(" qrv1 "));
    EXPECT_EQ(alice.socket.state(), QAbstractSocket::ConnectedState);

    User caller(base + 1);
    ASSERT_TRUE(caller.WaitFor("Please input your authentication code :"));
    caller.socket.write("Alice\r\n");
    EXPECT_TRUE(caller.WaitFor("ERROR: Authentication Failed."));
    EXPECT_FALSE(caller.received.contains("Password accepted"));
    // A caller from this machine waits a second before it may try again.
    ASSERT_TRUE(caller.WaitFor("Please input your code :"));
    caller.socket.write("Bob\r\n");
    EXPECT_TRUE(caller.WaitFor("Password accepted"));

    // Alice is still on the air after the second login.
    alice.received.clear();
    alice.socket.write(" qrv2 ");
    EXPECT_TRUE(alice.WaitFor(" qrv2 "));
    station.OnStop();
  }
}

TEST(StationFaults, SigtermWhileAProducerWaitsForQueueSpaceExitsZero) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QDir station(dir.path());
  ASSERT_TRUE(station.mkdir("Channel-1"));
  WriteFile(station.filePath("Master.lst"), "$Start=1\r\n");
  WriteFile(station.filePath("Channel-1/header.txt"), "de TEST\r\n");
  WriteFile(station.filePath("Channel-1/schedule.lst"), "BIG.TXT\r\n");
  QByteArray big;
  while (big.size() < 200 * 1024) big += "QST QST QST de TEST the bulletin follows\r\n";
  WriteFile(station.filePath("Channel-1/BIG.TXT"), big);

  QProcess program;
  program.start(TARNVIK_BINARY, {"--headless", "--workdir", dir.path(), "--wav", "out.wav"});
  ASSERT_TRUE(program.waitForStarted());
  QByteArray output;
  // The file is logged just before its first character is queued.
  const bool sending = QTest::qWaitFor([&] {
    output += program.readAllStandardOutput();
    return output.contains("> Channel-1/BIG.TXT") || program.state() == QProcess::NotRunning;
  }, kPatience);
  ASSERT_TRUE(sending && program.state() == QProcess::Running)
      << output.toStdString() << program.readAllStandardError().toStdString();
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(kPatience)) << "Stop blocked behind the waiting producer";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  EXPECT_TRUE(QFile::exists(station.filePath("out.wav")));
}

}  // namespace
}  // namespace tarnvik
