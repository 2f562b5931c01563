// Remote users on a live station: the real engine on the null device in real time, the
// gateway on real sockets, sixteen users typing at once; and a station rendered on a
// driven clock while callers come and go, decoded afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/wav_file_sink.h"
#include "audio/wav_file.h"
#include "remote/fresh_codes.h"
#include "station/station.h"
#include "driven_station.h"
#include "held_open_device.h"
#include "psk_demod.h"
#include "rsid_detector.h"
#include "signal/rsid.h"
#include "signal_fixtures.h"
#include "station_ports.h"
#include "../web/web_rig.h"

namespace tarnvik {
namespace {

TEST(TelnetStation, SixteenUsersTypingAtOnceEachSeeOnlyTheirOwnChannel) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  {
    QFile codes(dir.filePath("PASSWORD.ini"));
    ASSERT_TRUE(codes.open(QIODevice::WriteOnly));
    codes.write("Sysop 0xFFFFFFFF\n");
  }
  // Probed, not made from the process number: tests started side by side have numbers
  // close enough for their sixteen ports to overlap.
  const int base = testkit::FreeTelnetBase();
  ASSERT_NE(base, 0);
  RealClock clock;
  StationWiring wiring;
  wiring.files = StationFiles(dir.path());
  wiring.output = [] { return MakeNullSink(); };
  QStringList boxes;
  wiring.messageBox = [&](const QString& text, bool) { boxes << text; };
  AssemblyWiring doors;
  doors.telnetPortBase = base;
  doors.telnetAddress = "127.0.0.1";
  StationAssembly station(clock, std::move(wiring), doors);
  station.Initialise();
  station.OnRun();
  ASSERT_TRUE(testkit::WaitForListenPorts(station, 30000)) << boxes.join('|').toStdString();
  ASSERT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();

  std::vector<std::unique_ptr<QTcpSocket>> users;
  std::vector<QByteArray> received(kChannelCount);
  for (int c = 0; c < kChannelCount; ++c) {
    auto& user = users.emplace_back(std::make_unique<QTcpSocket>());
    QObject::connect(user.get(), &QTcpSocket::readyRead, [&, c] { received[c] += users[c]->readAll(); });
    user->connectToHost("127.0.0.1", static_cast<quint16>(base + c));
  }
  auto waitAll = [&](const std::function<bool(int)>& done) {
    return QTest::qWaitFor([&] {
      for (int c = 0; c < kChannelCount; ++c)
        if (!done(c)) return false;
      return true;
    }, 30000);
  };
  ASSERT_TRUE(waitAll([&](int c) { return received[c].endsWith("Please input your authentication code :"); }));
  for (int c = 0; c < kChannelCount; ++c) users[c]->write("Sysop\r\n");
  ASSERT_TRUE(waitAll([&](int c) { return received[c].contains("-----------------------------------------------------------\r\n"); }));
  std::vector<QByteArray> typed(kChannelCount);
  for (int c = 0; c < kChannelCount; ++c) {
    received[c].clear();
    typed[c] = QString(" k%1x ").arg(c + 1).toLatin1();
    users[c]->write(typed[c]);
  }
  // The echo is what each channel takes for transmission, character by character.
  EXPECT_TRUE(waitAll([&](int c) { return received[c].contains(typed[c]); }));
  for (int c = 0; c < kChannelCount; ++c) {
    for (int other = 0; other < kChannelCount; ++other) {
      if (other != c) {
        EXPECT_FALSE(received[c].contains(typed[other])) << c << " sees " << other;
      }
    }
  }
  station.OnStop();
  // After Stop the ports are closed and the users are gone.
  EXPECT_TRUE(waitAll([&](int c) { return users[c]->state() == QAbstractSocket::UnconnectedState; }));
}

// The example's access file as it ships: Run says its codes are placeholders, and none of
// them lets a caller in, however typed; the codes a new station gets in their place do.
TEST(TelnetStation, TheExamplesPlaceholdersNeverLogInButFreshCodesDo) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QFile::copy(TARNVIK_EXAMPLE_STATION "/PASSWORD.ini", dir.filePath("PASSWORD.ini")));
  const int base = testkit::FreeTelnetBase();
  ASSERT_NE(base, 0);
  RealClock clock;
  StationWiring wiring;
  wiring.files = StationFiles(dir.path());
  wiring.output = [] { return MakeNullSink(); };
  AssemblyWiring doors;
  doors.telnetPortBase = base;
  doors.telnetAddress = "127.0.0.1";
  StationAssembly station(clock, std::move(wiring), doors);
  station.Initialise();
  station.OnRun();
  ASSERT_TRUE(testkit::WaitForListenPorts(station, 30000));
  const QString warning =
      "Warning: PASSWORD.ini lines 6, 7, 8: the example's placeholders, with which nobody can log in; give them codes "
      "of your own";
  EXPECT_EQ(station.Log().Recent().filter(warning).size(), 1) << station.Log().Recent().join('\n').toStdString();

  // Each attempt from an address of its own, so that no wait after a failure holds the next.
  int address = 10;
  auto attempt = [&](int channel, const QByteArray& code) {
    QTcpSocket caller;
    QByteArray received;
    QObject::connect(&caller, &QTcpSocket::readyRead, [&] { received += caller.readAll(); });
    // Loopback: no system proxy to look up (its library's thread is no part of the test).
    caller.setProxy(QNetworkProxy::NoProxy);
    caller.bind(QHostAddress(QString("127.0.0.%1").arg(address++)));
    caller.connectToHost("127.0.0.1", static_cast<quint16>(base + channel));
    if (!QTest::qWaitFor([&] { return received.endsWith("authentication code :"); }, 30000)) return QByteArray();
    caller.write(code + "\r\n");
    // The answer's texts end in a line end; a retry prompt or a wait may follow.
    const bool answered = QTest::qWaitFor(
        [&] { return received.contains("ERROR: Authentication Failed.\r\n") || received.contains("-----\r\n"); },
        30000);
    return answered ? received : QByteArray();
  };
  // A channel each: a caller that has just hung up may still hold its channel.
  int channel = 0;
  for (const QByteArray& code : {QByteArray("Placeholder-sysop"), QByteArray("placeholder-sysop"),
                                 QByteArray("PLACEHOLDER-WRITER"), QByteArray("Placeholder-monitor")}) {
    SCOPED_TRACE(code.constData());
    EXPECT_TRUE(attempt(channel++, code).contains("\r\nERROR: Authentication Failed.\r\n"));
  }
  EXPECT_TRUE(station.Log().Recent().filter("Login :").isEmpty());

  // The file is read at every login: the codes a station made from the example gets.
  const FreshCodes fresh = GiveFreshCodes(StationFiles(dir.path()));
  ASSERT_TRUE(fresh.ok);
  ASSERT_EQ(fresh.lines.size(), 4);
  const QByteArray sysop = fresh.lines[3].trimmed().split(' ').value(0);
  EXPECT_TRUE(attempt(15, sysop).contains("Password accepted, you are now connected to Tarnvik Channel   16"));
  station.OnStop();
}

constexpr int kWaitMs = 30000;
constexpr int kRate = 8000;
constexpr int kSlot = 256;  // samples of one BPSK slot at 8000 Hz
const QByteArray kNews = " the news on channel one, read out in full every time it goes ";

// The station's directory for one case: its files, and the WAV file the render plays into.
struct InDirectory {
  explicit InDirectory(const QString& path) : root(path) {}
  QString File(const QString& name) const { return QDir(root).filePath(name); }
  const QString root;
};

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

// A driven station with its telnet gateway on loopback. With a gate, the card opens only
// once the test lets it go.
class RenderedStation : public testkit::DrivenStation {
 public:
  RenderedStation(const InDirectory& in, const QString& wav, double seconds, int base,
                  testkit::OpenGate* gate = nullptr, const std::function<void(StationOptions&)>& adjust = {})
      : DrivenStation(wav, kRate, seconds, in.root), gate_(gate) {
    StationWiring wiring = Wiring([gate](std::unique_ptr<SoundSink> device) -> std::unique_ptr<SoundSink> {
      if (!gate) return device;
      return std::make_unique<testkit::HeldOpenSink>(std::move(device), *gate);
    });
    AssemblyWiring doors;
    doors.telnetPortBase = base;
    doors.telnetAddress = "127.0.0.1";
    StationOptions options;
    options.settings.callsign = "N0CALL";
    if (adjust) adjust(options);
    Make(std::move(wiring), doors);
    station->Log().SetMirror([this](const QByteArray& line) { log << QString::fromLatin1(line.mid(11)); });
    Run(options, true);
  }
  ~RenderedStation() { Finish(); }

  // The station handles its callers while the audio stands still.
  bool Settle(const std::function<bool()>& done) {
    return QTest::qWaitFor(
        [&] {
          station->DrainEngineEvents();
          return done();
        },
        kWaitMs);
  }
  bool Logged(const QString& line) const { return log.contains(line); }
  // Without handling any of the station's events: the engine has written its first
  // blocks, and waits for the device to play them.
  bool WaitUntilBlocksQueued() { return Device().WaitUntilPlayable(3, std::chrono::milliseconds(kWaitMs)); }
  void Finish() {
    if (gate_) gate_->Release();  // an engine held in Open would never end
    DrivenStation::Finish();
  }

  QStringList log;

 private:
  testkit::OpenGate* gate_;
};

// A caller on loopback, reading everything it is sent.
struct Caller {
  explicit Caller(RenderedStation& station) : station(station) {
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
  }
  bool Connect(int port) {
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    return station.Settle([&] { return socket.state() == QAbstractSocket::ConnectedState; });
  }
  // False when nothing listens on the port.
  bool TryConnect(int port) {
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    station.Settle([&] {
      return socket.state() == QAbstractSocket::ConnectedState ||
             socket.error() == QAbstractSocket::ConnectionRefusedError;
    });
    return socket.state() == QAbstractSocket::ConnectedState;
  }
  bool WaitFor(const QByteArray& text) { return station.Settle([&] { return received.contains(text); }); }
  void Write(const QByteArray& bytes) {
    socket.write(bytes);
    socket.flush();
  }
  bool HangUp() {
    socket.disconnectFromHost();
    return station.Settle([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
  }
  RenderedStation& station;
  QTcpSocket socket;
  QByteArray received;
};

struct LiveCase {
  const char* name;
  int channel;          // 0: the scheduled channel 1; 1: channel 2, off
  const char* code;     // nullptr: a port scan
  QByteArray typed;     // after login
  bool loggedIn;        // the code was right
  bool signsOff;
};

// A reader hanging up once ended the bulletin it listened to; now it leaves the channel
// as it found it, as a caller who never logged in does.
const LiveCase kLiveCases[] = {
    {"PortScanDuringTheSchedule", 0, nullptr, "", false, false},
    {"WrongCodeDuringTheSchedule", 0, "Nobody", "", false, false},
    {"ReaderLeavesDuringAFile", 0, "Reader", "", true, false},
    {"WriterLeavesDuringAFile", 0, "Writer", " typed by the writer ", true, true},
    {"WriterLeavesAChannelThatWasOff", 1, "Writer", " cq cq from the writer ", true, true},
};

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A caller during a schedule: one who never logs in changes nothing, the schedule goes
// on; a user who leaves gets the rest of what was queued, the identification in Morse,
// then silence with TX ON clear and status OFF, and the schedule is over.
TEST(TelnetStationRendered, ACallerLeavesTheChannelAsItWasAndAUserLeavesItSignedOff) {
  for (const LiveCase& c : kLiveCases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const InDirectory in(dir.path());
    QDir(in.root).mkdir("Channel-1");
    WriteFile(in.File("Channel-1/schedule.lst"), "NEWS.TXT\n");
    WriteFile(in.File("Channel-1/header.txt"), "hdr");
    WriteFile(in.File("Channel-1/NEWS.TXT"), kNews);
    WriteFile(in.File("Master.lst"), "$Start=1\n");
    WriteFile(in.File("PASSWORD.ini"), "Writer 0xFFFFFFFF\nReader 0xFFFF\n");
    const int base = testkit::FreeTelnetBase();
    ASSERT_NE(base, 0);
    const double seconds = 90.0;
    const int j = c.channel;
    std::size_t files = 0;  // the schedule's files queued
    {
      RenderedStation live(in, "live.wav", seconds, base);
      ASSERT_TRUE(live.boxes.isEmpty()) << live.boxes.join('|').toStdString();
      // The master list starts channel 1 after its own few seconds; at 14 s its first
      // file is well under way.
      live.RenderTo(14.0);
      ASSERT_TRUE(live.station->ChannelControls()[0].Busy()) << live.log.join('\n').toStdString();
      ASSERT_TRUE(live.Model().TxOn(0));
      {
        Caller caller(live);
        ASSERT_TRUE(caller.Connect(base + j));
        if (c.code != nullptr) {
          ASSERT_TRUE(caller.WaitFor("code :"));
          caller.Write(QByteArray(c.code) + "\r\n");
          ASSERT_TRUE(caller.WaitFor(c.loggedIn ? "-----\r\n" : "ERROR"));
          caller.Write(c.typed);
        }
        ASSERT_TRUE(caller.HangUp());
      }
      const QString disconnect = QString("Disconnect  [127.0.0.1] on Port %1").arg(base + j);
      ASSERT_TRUE(live.Settle([&] { return live.Logged(disconnect); }));
      const qsizetype leftAt = live.log.indexOf(disconnect);
      live.RenderTo(seconds);

      EXPECT_EQ(live.Logged(QString("Telnet Closing Channel %1").arg(j + 1)), c.loggedIn);
      const ChannelProgram& program = live.station->Programs()[j];
      if (c.signsOff) {
        EXPECT_EQ(program.Next(), "$- " + disconnect);
        EXPECT_TRUE(program.Entries().isEmpty());
        EXPECT_FALSE(live.Model().TxOn(j));
        EXPECT_EQ(live.Model().Status(j), STATUS_OFF);
        EXPECT_EQ(live.station->ChannelControls()[j].Status(), STATUS_OFF);
        if (j == 0) {
          EXPECT_EQ(live.log.indexOf("Channel-1/NEWS.TXT", leftAt), -1) << "no file after the user left";
        }
      } else {
        EXPECT_EQ(program.Next(), "NEWS.TXT");
        EXPECT_TRUE(live.Model().TxOn(0));
        EXPECT_NE(live.log.indexOf("Channel-1/NEWS.TXT", leftAt), -1) << "the schedule goes on";
      }
      live.Finish();
      files = static_cast<std::size_t>(live.log.count("Channel-1/NEWS.TXT"));
    }

    int rate = 0;
    std::vector<std::int16_t> samples;
    std::string why;
    ASSERT_TRUE(ReadWav(in.File("live.wav").toStdString(), rate, samples, &why)) << why;
    const std::vector<double> signal(samples.begin(), samples.end());
    const double level = testkit::kCarrierPeak * kFullScale;
    const double frequency = 1000.0 + 100.0 * j;
    const std::string text = testkit::ReceiveBpsk(signal, rate, frequency, level);
    const std::vector<bool> keys = testkit::KeyStates(signal, rate, frequency, level);
    std::string cw = testkit::DecodeMorse(keys);
    std::erase(cw, ' ');
    const std::string id = "DEN0CALLN0CALLPSK31/CH" + std::to_string(j + 1);
    EXPECT_EQ(cw.find(id) != std::string::npos, c.signsOff) << cw;
    if (!c.typed.isEmpty()) {
      EXPECT_NE(text.find(c.typed.toStdString()), std::string::npos) << text;
    }
    if (j == 0) {
      // Every file the schedule queued went out whole, the one on its way when the user
      // left too; a schedule still going may be cut by the end of the render.
      const std::size_t whole = Count(text, kNews.toStdString());
      if (c.signsOff) {
        EXPECT_EQ(whole, files) << text;
      } else {
        EXPECT_GE(whole + 1, files) << text;
        EXPECT_GE(whole, 3u) << text;
      }
    }
    // Silent at the end: a user's channel is off, never a dead carrier.
    const std::size_t tail = static_cast<std::size_t>(10 * kRate / kSlot);
    ASSERT_GT(keys.size(), tail);
    const auto last = std::find(keys.rbegin(), keys.rend(), true);
    const std::size_t silentSlots = static_cast<std::size_t>(last - keys.rbegin());
    if (c.signsOff) {
      EXPECT_GE(silentSlots, tail) << "a carrier after the sign-off";
    }
  }
}


// A plan with RSID on for the scheduled channel 1 and for channel 2, which a writer takes
// over telnet: every file of the schedule goes out behind its RSID, the writer's first
// typing behind one RSID and the rest of the typing behind none, never two bursts at once.
TEST(TelnetStationRendered, TheRsidGoesBeforeEveryFileAndAWritersFirstTyping) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const InDirectory in(dir.path());
  QDir(in.root).mkdir("Channel-1");
  WriteFile(in.File("Channel-1/schedule.lst"), "NEWS.TXT\n");
  WriteFile(in.File("Channel-1/header.txt"), "hdr");
  WriteFile(in.File("Channel-1/NEWS.TXT"), kNews);
  WriteFile(in.File("Master.lst"), "$Start=1\n");
  WriteFile(in.File("PASSWORD.ini"), "Writer 0xFFFFFFFF\n");
  WriteFile(in.File("ChannelPlan.ini"), "1 BPSK31 1000 0 on\n2 BPSK63 1750 -3 on\n");
  const int base = testkit::FreeTelnetBase();
  ASSERT_NE(base, 0);
  const double seconds = 60.0;
  std::size_t files = 0;
  {
    RenderedStation live(in, "live.wav", seconds, base);
    ASSERT_TRUE(live.boxes.isEmpty()) << live.boxes.join('|').toStdString();
    live.RenderTo(14.0);
    Caller caller(live);
    ASSERT_TRUE(caller.Connect(base + 1));
    ASSERT_TRUE(caller.WaitFor("code :"));
    caller.Write("Writer\r\n");
    ASSERT_TRUE(caller.WaitFor("-----\r\n"));
    live.RenderTo(18.0);
    caller.Write(" first words ");
    live.Settle([] { return true; });
    live.RenderTo(26.0);
    caller.Write(" and more ");
    live.Settle([] { return true; });
    live.RenderTo(seconds);
    live.Finish();
    files = static_cast<std::size_t>(live.log.count("Channel-1/NEWS.TXT"));
  }
  int rate = 0;
  std::vector<std::int16_t> samples;
  std::string why;
  ASSERT_TRUE(ReadWav(in.File("live.wav").toStdString(), rate, samples, &why)) << why;
  const std::vector<double> signal(samples.begin(), samples.end());

  const auto news = testkit::FindRsid(signal, rate, 1000.0);
  const auto writer = testkit::FindRsid(signal, rate, 1750.0);
  ASSERT_GE(files, 2u);
  // The last file may be cut by the end of the render, but its burst went first.
  EXPECT_EQ(news.size(), files);
  for (const auto& found : news) EXPECT_EQ(found.number, 1);
  ASSERT_EQ(writer.size(), 1u);
  EXPECT_EQ(writer[0].number, 2);
  EXPECT_NEAR(writer[0].centre, 1750.0, 1.0);
  EXPECT_GT(writer[0].start, 18 * rate);  // at the typing, not at the login
  std::vector<std::int64_t> starts = {writer[0].start};
  for (const auto& found : news) starts.push_back(found.start);
  std::sort(starts.begin(), starts.end());
  for (std::size_t i = 1; i < starts.size(); ++i) {
    EXPECT_GE(starts[i] - starts[i - 1], kRsidSymbols * RsidSymbolSamples(rate)) << "overlapping bursts";
  }

  const double level = testkit::kCarrierPeak * kFullScale * std::pow(10.0, -3.0 / 20.0);
  const std::string text = testkit::ReceiveBpsk(signal, rate, 1750.0, level, 128);
  EXPECT_NE(text.find(" first words "), std::string::npos) << text;
  EXPECT_NE(text.find(" and more "), std::string::npos) << text;
  const std::string newsText = testkit::ReceiveBpsk(signal, rate, 1000.0, testkit::kCarrierPeak * kFullScale);
  EXPECT_GE(Count(newsText, kNews.toStdString()) + 1, files) << newsText;
}

// Opening the card may take PortAudio seconds. A caller meanwhile finds the port
// closed, not a greeting into nothing; once the engine has set up the channels the ports
// listen, and a writer who logs in and types has the channel come on with its welcome
// and the typing on the air. Logging in alone puts nothing on the air.
TEST(TelnetStationRendered, ThePortsListenOnceTheCardIsOpenAndAWritersFirstTypingSwitchesTheChannelOn) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const InDirectory in(dir.path());
  WriteFile(in.File("PASSWORD.ini"), "Writer 0xFFFFFFFF\n");
  const int base = testkit::FreeTelnetBase();
  ASSERT_NE(base, 0);
  const QByteArray typed = " cq cq from the first caller ";
  const double seconds = 24.0;
  const int j = 1;
  testkit::OpenGate gate;
  {
    RenderedStation live(in, "live.wav", seconds, base, &gate);
    ASSERT_TRUE(gate.WaitUntilOpening(std::chrono::milliseconds(kWaitMs)));
    {
      Caller early(live);
      EXPECT_FALSE(early.TryConnect(base + j)) << "a port listens while the card opens";
      EXPECT_EQ(early.socket.error(), QAbstractSocket::ConnectionRefusedError);
      EXPECT_TRUE(testkit::PortsClosed(*live.station));
    }
    gate.Release();
    ASSERT_TRUE(testkit::WaitForListenPorts(*live.station, kWaitMs)) << live.boxes.join('|').toStdString();
    EXPECT_TRUE(live.boxes.isEmpty()) << live.boxes.join('|').toStdString();
    Caller caller(live);
    ASSERT_TRUE(caller.Connect(base + j));
    ASSERT_TRUE(caller.WaitFor("code :"));
    caller.Write("Writer\r\n");
    ASSERT_TRUE(caller.WaitFor("-----\r\n"));
    live.RenderTo(4.0);
    EXPECT_FALSE(live.Model().TxOn(j)) << "a login alone switches nothing on";
    caller.Write(typed);
    live.Settle([] { return true; });
    live.RenderTo(6.0);
    EXPECT_TRUE(live.Model().TxOn(j)) << "the first typing switched the channel on, with its welcome";
    live.RenderTo(seconds);
    // The echo is what the channel sent.
    EXPECT_TRUE(caller.WaitFor(typed)) << caller.received.toStdString();
    live.Finish();
  }
  int rate = 0;
  std::vector<std::int16_t> samples;
  std::string why;
  ASSERT_TRUE(ReadWav(in.File("live.wav").toStdString(), rate, samples, &why)) << why;
  const std::vector<double> signal(samples.begin(), samples.end());
  const double level = testkit::kCarrierPeak * kFullScale;
  const double frequency = 1000.0 + 100.0 * j;
  const std::vector<bool> keys = testkit::KeyStates(signal, rate, frequency, level);
  // The engine renders three buffers (some 3 s) ahead of the air: the typing at 4 s, its
  // welcome first, goes out from about 7 s; before it the channel is silent.
  const std::size_t before = static_cast<std::size_t>(5 * kRate / kSlot);
  const std::size_t after = static_cast<std::size_t>(9 * kRate / kSlot);
  ASSERT_GT(keys.size(), after);
  EXPECT_FALSE(keys[before]);
  EXPECT_TRUE(keys[after]);
  const std::string text = testkit::ReceiveBpsk(signal, rate, frequency, level);
  EXPECT_NE(text.find(typed.toStdString()), std::string::npos) << text;
}

// A Stop while the card still opens, or before the station has handled the engine's word
// that the channels are set up, keeps the ports closed; the next Run opens them once its
// channels are set up, and its Stop closes them again.
TEST(TelnetStationRendered, AStopBeforeTheChannelsAreSetUpKeepsThePortsClosedAndTheNextRunOpensThem) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const InDirectory in(dir.path());
  const int base = testkit::FreeTelnetBase();
  ASSERT_NE(base, 0);
  testkit::OpenGate gate;
  RenderedStation live(in, "live.wav", 10.0, base, &gate);
  StationAssembly& station = *live.station;

  ASSERT_TRUE(gate.WaitUntilOpening(std::chrono::milliseconds(kWaitMs)));
  station.OnStop();
  EXPECT_TRUE(testkit::PortsClosed(station));
  gate.Release();
  live.Finish();
  EXPECT_FALSE(station.Running());
  EXPECT_FALSE(station.LastRunFailed());
  EXPECT_TRUE(testkit::PortsClosed(station));

  station.OnRun();
  ASSERT_TRUE(live.WaitUntilBlocksQueued());
  // The engine has said that the channels are ready; only the Stop takes its word.
  station.OnStop();
  EXPECT_TRUE(testkit::PortsClosed(station));
  live.Finish();
  EXPECT_TRUE(testkit::PortsClosed(station));

  station.OnRun();
  ASSERT_TRUE(testkit::WaitForListenPorts(station, kWaitMs)) << live.boxes.join('|').toStdString();
  Caller caller(live);
  ASSERT_TRUE(caller.Connect(base));
  EXPECT_TRUE(caller.WaitFor("code :"));
  live.Finish();
  EXPECT_TRUE(testkit::PortsClosed(station));
  EXPECT_TRUE(live.Settle([&] { return caller.socket.state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_TRUE(live.boxes.isEmpty()) << live.boxes.join('|').toStdString();
}

}  // namespace
}  // namespace tarnvik

namespace tarnvik {
namespace {

// Everything that goes on the air is in the day's record of the air, each passage with
// its channel and who put it there: the schedule's file, a master command, a telnet
// writer by address and the line of PASSWORD.ini whose code they gave, a web user by name.
TEST(TelnetStationRendered, TheRecordOfTheAirNamesWhoPutEachPassageOnTheAir) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const InDirectory in(dir.path());
  QDir(in.root).mkdir("Channel-1");
  WriteFile(in.File("Channel-1/schedule.lst"), "NEWS.TXT\n");
  WriteFile(in.File("Channel-1/header.txt"), "hdr");
  WriteFile(in.File("Channel-1/NEWS.TXT"), kNews);
  WriteFile(in.File("Master.lst"), "$Start=1\n$CWID=1\n");
  WriteFile(in.File("PASSWORD.ini"), "Reader 0xFFFF\nWriter 0xFFFFFFFF\n");
  AddUser(QDir(in.root).filePath(kWebUsersFile), "alice", "alice-password", 0x00040004u, false);
  const int base = testkit::FreeTelnetBase();
  ASSERT_NE(base, 0);
  const double seconds = 60.0;
  {
    RenderedStation live(in, "live.wav", seconds, base, nullptr,
                         [](StationOptions& o) { o.webAddress = "127.0.0.1:0"; });
    ASSERT_TRUE(testkit::WaitForListenPorts(*live.station, kWaitMs)) << live.boxes.join('|').toStdString();
    live.RenderTo(2.0);
    Caller caller(live);
    ASSERT_TRUE(caller.Connect(base + 1));
    ASSERT_TRUE(caller.WaitFor("code :"));
    caller.Write("Writer\r\n");
    ASSERT_TRUE(caller.WaitFor("-----\r\n"));
    caller.Write(" cq from telnet \r\n");
    ASSERT_NE(live.station->Web(), nullptr);
    WebClient web{live.station->Web()->Port(), false, {}, {}};
    ASSERT_EQ(web.Login("alice", "alice-password").status, 200);
    EXPECT_EQ(web.Request("POST", "/api/channels/3/text", R"({"text": " hello from the web "})").status, 200);
    live.Settle([] { return true; });
    live.RenderTo(seconds);
    EXPECT_TRUE(caller.WaitFor(" cq from telnet ")) << caller.received.toStdString();
    live.Finish();
  }
  QFile file(in.File("Log/20261218-air.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString air = QString::fromLatin1(file.readAll());
  const QString telnet = "Channel 2 from telnet 127.0.0.1 (PASSWORD.ini line 2)";
  for (const QString& expected :
       {QString("Channel 1 from schedule file Channel-1/NEWS.TXT\n"), QString("Channel 1 | hdr\n"),
        QString("Channel 1 | ") + QString::fromLatin1(kNews) + "\n", QString("Channel 1 from master command $CWID=1\n"),
        QString("Channel 1 | de N0CALL N0CALL PSK31/Ch1\n"), telnet + "\n", QString("Channel 2 |  cq from telnet \n"),
        QString("Channel 3 from web user alice\n"), QString("Channel 3 |  hello from the web \n")}) {
    EXPECT_TRUE(air.contains(expected)) << expected.toStdString() << " in\n" << air.toStdString();
  }
  EXPECT_FALSE(air.contains(AirRecord::kUnknownSource)) << air.toStdString();
  // Every passage ends, the last ones with the run.
  EXPECT_EQ(air.count(QRegularExpression("Channel \\d+ from ")), air.count(QRegularExpression("Channel \\d+ end, ")))
      << air.toStdString();
}

}  // namespace
}  // namespace tarnvik
