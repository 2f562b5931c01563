// The station under a service manager: its notifications on a notify socket the test
// makes itself (a unix datagram socket in a temp dir, as systemd gives one), from a live
// station on the real engine thread and a card the test can hold or unplug.
#include "app/service_notifier.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

#include "app/station_assembly.h"
#include "audio/borrowed_sink.h"
#include "returning_card.h"

namespace tarnvik {
namespace {

using testkit::ReturningCard;

constexpr int kPatience = 60000;  // ms; a bound for sanitizer builds, not a measurement

// NOTIFY_SOCKET (and WATCHDOG_USEC when given) for the test's lifetime, on a socket of
// its own; the messages that came, one per datagram.
class NotifySocket {
 public:
  explicit NotifySocket(const char* watchdogUsec = nullptr) {
    EXPECT_TRUE(dir_.isValid());
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    EXPECT_GE(fd_, 0);
    const QByteArray path = dir_.filePath("notify").toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    EXPECT_LT(static_cast<std::size_t>(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    EXPECT_EQ(bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    setenv("NOTIFY_SOCKET", path.constData(), 1);
    if (watchdogUsec) {
      setenv("WATCHDOG_USEC", watchdogUsec, 1);
    } else {
      unsetenv("WATCHDOG_USEC");
    }
  }
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;
  ~NotifySocket() {
    unsetenv("NOTIFY_SOCKET");
    unsetenv("WATCHDOG_USEC");
    if (fd_ >= 0) close(fd_);
  }
  // What has come since the last call. sd_notify has sent before it returns, so what a
  // call made is here by now.
  QList<QByteArray> Take() {
    QList<QByteArray> messages;
    char buffer[4096];
    for (;;) {
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n < 0) return messages;
      messages << QByteArray(buffer, static_cast<qsizetype>(n));
    }
  }

 private:
  QTemporaryDir dir_;
  int fd_ = -1;
};

int Count(const QList<QByteArray>& messages, const QByteArray& line) {
  int n = 0;
  for (const QByteArray& m : messages) n += m.split('\n').contains(line) ? 1 : 0;
  return n;
}

// A station in a fresh directory on the returning card, with its notifier.
struct ServiceRig {
  ServiceRig() : clock(QDateTime(QDate(2026, 12, 18), QTime(9, 30, 0))) {
    EXPECT_TRUE(dir.isValid());
    StationWiring wiring;
    wiring.files = StationFiles(dir.path());
    wiring.output = [this] { return std::make_unique<BorrowedSink>(card); };
    wiring.messageBox = [](const QString&, bool) {};
    wiring.cardRetryUnit = std::chrono::milliseconds(1);
    station = std::make_unique<StationAssembly>(clock, std::move(wiring));
    station->Initialise();
    notifier = std::make_unique<ServiceNotifier>(station->Core());
  }
  ~ServiceRig() {
    card.Hold(false);
    notifier.reset();
    station.reset();
  }
  void Run() {
    station->OnRun();
    ASSERT_TRUE(QTest::qWaitFor([&] { return station->ChannelControls()[0].Available(); }, kPatience));
  }
  void Stop() {
    station->OnStop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !station->Running(); }, kPatience));
  }
  // Until the engine's progress count has moved on from where it is now.
  bool EngineMovesOn() {
    const std::uint64_t from = station->Engine()->Progress();
    return QTest::qWaitFor([&] { return station->Engine()->Progress() != from; }, kPatience);
  }

  QTemporaryDir dir;
  ReturningCard card;
  DrivenClock clock;
  std::unique_ptr<StationAssembly> station;
  std::unique_ptr<ServiceNotifier> notifier;
};

TEST(ServiceNotifier, ReadyOnceTheChannelsAreSetUpWithWhatTheStationDoes) {
  NotifySocket manager;
  ServiceRig rig;
  EXPECT_EQ(rig.notifier->WatchdogInterval().count(), 0);
  EXPECT_TRUE(manager.Take().isEmpty()) << "nothing before the first Run has set up the channels";
  rig.Run();
  QList<QByteArray> messages = manager.Take();
  ASSERT_FALSE(messages.isEmpty());
  EXPECT_EQ(messages.first(), "READY=1\nSTATUS=Running: 0 of 16 channels on");
  rig.station->OnTxOnClicked(2, true);
  EXPECT_TRUE(manager.Take().contains("STATUS=Running: 1 of 16 channels on"));
  rig.Stop();
  EXPECT_TRUE(manager.Take().contains("STATUS=Stopped"));
  // Ready is said once, however often the station runs again.
  rig.Run();
  messages = manager.Take();
  EXPECT_EQ(Count(messages, "READY=1"), 0);
  EXPECT_TRUE(messages.contains("STATUS=Running: 0 of 16 channels on"));
  rig.notifier->Stopping();
  EXPECT_EQ(manager.Take(), QList<QByteArray>{"STOPPING=1\nSTATUS=Stopping"});
  rig.Stop();
}

TEST(ServiceNotifier, AHungEngineStopsTheWatchdogPingsAndOneThatMovesOnAgainStartsThem) {
  NotifySocket manager;
  ServiceRig rig;
  // Stopped: no engine to hang, and the window thread that pings is alive.
  EXPECT_TRUE(rig.notifier->CheckEngine());
  EXPECT_EQ(manager.Take(), QList<QByteArray>{"WATCHDOG=1"});
  rig.Run();
  manager.Take();
  EXPECT_TRUE(rig.notifier->CheckEngine()) << "a new run";
  ASSERT_TRUE(rig.EngineMovesOn());
  EXPECT_TRUE(rig.notifier->CheckEngine());
  EXPECT_EQ(Count(manager.Take(), "WATCHDOG=1"), 2);

  // The card takes nothing more and says nothing: the engine hangs in its write.
  rig.card.Hold(true);
  ASSERT_TRUE(rig.card.WaitFor([](const ReturningCard& k) { return k.WritingIntoHold(); }));
  rig.notifier->CheckEngine();  // the blocks written before the hold
  manager.Take();
  for (int check = 0; check < 3; ++check) {
    EXPECT_FALSE(rig.notifier->CheckEngine()) << "check " << check;
    EXPECT_TRUE(manager.Take().isEmpty()) << "check " << check;
  }
  EXPECT_TRUE(rig.station->Running()) << "the window thread runs on; only the engine is stuck";

  rig.card.Hold(false);
  ASSERT_TRUE(rig.EngineMovesOn());
  EXPECT_TRUE(rig.notifier->CheckEngine());
  EXPECT_EQ(manager.Take(), QList<QByteArray>{"WATCHDOG=1"});
  rig.Stop();
}

TEST(ServiceNotifier, AnEngineWaitingForItsCardIsAliveAndSaysSo) {
  NotifySocket manager;
  ServiceRig rig;
  rig.Run();
  rig.notifier->CheckEngine();
  rig.card.Unplug();
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.station->Model().CardTries() >= 2; }, kPatience));
  EXPECT_TRUE(manager.Take().contains("STATUS=Waiting for the sound card since 09:30:00, try 1"));
  ASSERT_TRUE(rig.EngineMovesOn());
  EXPECT_TRUE(rig.notifier->CheckEngine()) << "its tries are progress";
  EXPECT_EQ(Count(manager.Take(), "WATCHDOG=1"), 1);
  rig.card.Plug();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.station->Model().CardAway(); }, kPatience));
  EXPECT_TRUE(manager.Take().contains("STATUS=Running: 0 of 16 channels on"));
  rig.Stop();
}

TEST(ServiceNotifier, PingsByItselfAtHalfTheIntervalTheManagerGives) {
  NotifySocket manager("200000");
  ServiceRig rig;
  EXPECT_EQ(rig.notifier->WatchdogInterval(), std::chrono::milliseconds(200));
  rig.Run();
  int pings = 0;
  EXPECT_TRUE(QTest::qWaitFor([&] {
    pings += Count(manager.Take(), "WATCHDOG=1");
    return pings >= 3;
  }, kPatience));
  rig.Stop();
}

TEST(ServiceNotifier, WithoutAServiceManagerNothingIsSentAndNothingIsLogged) {
  unsetenv("NOTIFY_SOCKET");
  ServiceRig rig;
  rig.Run();
  EXPECT_TRUE(rig.notifier->CheckEngine());
  rig.Stop();
  for (const QString& line : rig.station->Log().Recent())
    EXPECT_FALSE(line.contains("service manager")) << line.toStdString();
}

TEST(ServiceNotifier, TheHeadlessProgramTellsItsServiceManager) {
  NotifySocket manager("400000");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcess program;
  program.start(TARNVIK_BINARY, {"--headless", "--workdir", dir.path(), "--wav", "out.wav", "--duration", "2",
                                 "--no-telnet"});
  // Read as they come, as a service manager does: a socket nobody reads holds the sender up.
  QList<QByteArray> messages;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    messages += manager.Take();
    return program.state() == QProcess::NotRunning;
  }, kPatience));
  messages += manager.Take();
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  ASSERT_FALSE(messages.isEmpty());
  EXPECT_TRUE(messages.first().startsWith("READY=1\nSTATUS=Running: ")) << messages.first().toStdString();
  EXPECT_GE(Count(messages, "WATCHDOG=1"), 1);
  EXPECT_EQ(Count(messages, "STOPPING=1"), 1);
  EXPECT_EQ(Count(messages, "READY=1"), 1);
  EXPECT_TRUE(messages.contains("STATUS=Stopped"));
}

}  // namespace
}  // namespace tarnvik
