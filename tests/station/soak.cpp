// A station left running for minutes or days, as operators run it: the build's
// `tarnvik --headless` in a scratch station, playing into a WAV file in real time. This
// program is only its client: telnet users coming and going and typing, a banned
// caller, callers with wrong codes. As it goes it reads the station's figures from
// /proc, decodes every channel of the recording as it grows and checks that what the
// echoes said went out, and every scheduled file, is on the air.
//
//   soak MINUTES [--rate R]
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "air_check.h"
#include "process_figures.h"
#include "psk_demod.h"
#include "signal/channel_values.h"
#include "signal/operator_settings.h"
#include "signal_fixtures.h"
#include "soak_station.h"
#include "soak_web.h"
#include "wav_follower.h"

namespace tarnvik::soak {
namespace {

constexpr const char* kPrompt = "Please input your authentication code :";
constexpr const char* kLoggedIn = "-----------------------------------------------------------\r\n";
constexpr const char* kBanned = "Your system has made the BadHost list.";
constexpr const char* kAsked = "code :";
constexpr const char* kWait = "Please wait ";
constexpr const char* kUnderflow = "ERROR - Output buffers Underflowed";
constexpr double kFigureEvery = 300.0;
constexpr double kSampleEvery = 10.0;
constexpr double kEchoToAir = 60.0;  // an echoed word must be decoded within this
constexpr int kCallerIndex = 12;     // the channel left to the banned and wrong-code callers
// Channels without a user, whose schedules are checked: a login puts its caption in
// place of the schedule's current entry, so a user's channel sends its files only
// after the next $Start.
constexpr int kScheduleOnly[] = {1, 2, 4, kCallerIndex};
constexpr int kSilentIndex = 15;     // the user who reads only when it leaves
constexpr double kBaseFrequency = 1000.0;
constexpr double kShift = 100.0;

int failures = 0;

void Fail(const std::string& what) {
  ++failures;
  std::printf("FAIL: %s\n", what.c_str());
  std::fflush(stdout);
}

bool PortsFree(int base) {
  for (int c = 0; c < kChannelCount; ++c) {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, static_cast<quint16>(base + c))) return false;
  }
  return true;
}

// The seconds of each "Please wait N second(s)" in a caller's text, in order.
std::vector<int> Waits(const QByteArray& text) {
  std::vector<int> waits;
  for (qsizetype at = text.indexOf(kWait); at >= 0; at = text.indexOf(kWait, at + 1)) {
    const qsizetype from = at + static_cast<qsizetype>(std::strlen(kWait));
    waits.push_back(text.mid(from, text.indexOf(' ', from) - from).toInt());
  }
  return waits;
}

long HarnessPeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

QString Clock(double seconds) {
  const long s = std::lround(seconds);
  return QString("%1:%2:%3").arg(s / 3600, 2, 10, QChar('0')).arg(s / 60 % 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
}

// One telnet user on one channel.
struct User {
  int index = 0;
  QByteArray code;
  bool reads = true;
  std::unique_ptr<QTcpSocket> socket;
  QByteArray received;  // the recent tail only
  enum { kIdle, kPrompted, kLoggedIn } state = kIdle;
  bool leaving = false;
  double drainUntil = 0;  // the silent user reads what it was sent before it goes
  double nextWord = 0;
  long count = 0;
  long sessions = 0;
  long words = 0;
  long echoed = 0;
  std::vector<std::pair<QByteArray, double>> pending;  // this session's words, not yet echoed
};

bool HasUser(int channel) {
  return std::find(std::begin(kScheduleOnly), std::end(kScheduleOnly), channel) == std::end(kScheduleOnly);
}

// Who is away when: users come and go on cycles of their own, so that a run of any
// length sees them leave and return; the silent user leaves every few minutes to read.
bool Away(const User& u, double t, double usersLeave) {
  if (t >= usersLeave) return true;
  if (u.index == kSilentIndex) return std::fmod(t, 250.0) >= 240.0;
  if (u.index % 4 == 3) return std::fmod(t + 11.0 * u.index, 150.0 + 10.0 * u.index) >= 138.0 + 10.0 * u.index;
  return false;
}

// A caller: the banned one from its own address, or one with wrong codes from an
// address of this machine of its own, which slows it down instead of banning it.
struct Caller {
  std::unique_ptr<QTcpSocket> socket;
  QByteArray text;
  double startedAt = 0;
  int wrongCodes = 0;
  bool closed = false;
};

struct Options {
  double minutes = 2;
  int rate = 44100;
};

int Run(const Options& options) {
  const double total = options.minutes * 60.0;
  const double warmUp = std::min(300.0, total / 4);
  const double typingEnds = total - 30.0;
  const double usersLeave = total - 20.0;
  const double quietCheck = total - 8.0;

  QTemporaryDir dir(QDir::temp().filePath("tarnvik-soak-XXXXXX"));
  if (!dir.isValid()) {
    Fail("cannot make a scratch directory");
    return 1;
  }
  const StationFiles files = WriteStation(TARNVIK_EXAMPLE_STATION, dir.path());
  if (!files.ok) {
    Fail(files.error);
    return 1;
  }
  // Below the kernel's ephemeral ports, which the harness's own clients take.
  int base = 20000 + static_cast<int>(QCoreApplication::applicationPid() % 750) * 16;
  for (int tries = 0; !PortsFree(base); ++tries) {
    if (tries == 50) {
      Fail("no free telnet ports");
      return 1;
    }
    base = 20000 + (base - 20000 + 16) % 12000;
  }
  std::printf("soak: %.1f minutes at %d Hz in %s, telnet ports %d..%d\n", options.minutes, options.rate,
              qPrintable(dir.path()), base, base + kChannelCount - 1);
  std::fflush(stdout);

  // The web console's clients, once the program has one.
  const bool web = HasWebConsole(TARNVIK_BINARY);
  int webPort = 0;
  if (web) {
    std::string error;
    if (!MakeWebUser(TARNVIK_BINARY, dir.path(), error)) {
      Fail(error);
      return 1;
    }
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
      Fail("no free port for the web console");
      return 1;
    }
    webPort = probe.serverPort();
  }
  std::printf("soak: %s\n", web ? qPrintable(QString("web console on 127.0.0.1:%1: two pollers of /api/status, one "
                                                    "events socket").arg(webPort))
                                 : "this build has no web console: no web clients");
  std::fflush(stdout);
  QStringList arguments = {"--headless", "--workdir", dir.path(), "--wav", "soak.wav", "--rate",
                           QString::number(options.rate), "--callsign", "N0SOAK", "--freq",
                           QString::number(kBaseFrequency), "--shift", QString::number(kShift),
                           "--telnet-port", QString::number(base), "--telnet-bind", "127.0.0.1"};
  if (web) arguments << "--web" << QString("127.0.0.1:%1").arg(webPort);

  // The station plays into a pipe that the soak reads: nothing piles up on disk.
  WavFollower wav(QDir(dir.path()).filePath("soak.wav").toStdString());
  std::vector<std::int16_t> piece;
  if (!wav.MakePipe()) {
    Fail(wav.Error());
    return 1;
  }

  QProcess station;
  station.setWorkingDirectory(dir.path());
  station.setProcessChannelMode(QProcess::SeparateChannels);
  // A soak that is killed takes its station with it (which plays out and ends).
  station.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
  station.start(TARNVIK_BINARY, arguments);
  if (!station.waitForStarted(10000)) {
    Fail("cannot start " + std::string(TARNVIK_BINARY) + ": " + station.errorString().toStdString());
    return 1;
  }
  const pid_t pid = static_cast<pid_t>(station.processId());

  // What the station logs: counted, its errors shown; never kept.
  long accepts = 0, logins = 0, disconnects = 0, badHostLines = 0, underflows = 0, errorLines = 0;
  QObject::connect(&station, &QProcess::readyReadStandardOutput, [&] {
    while (station.canReadLine()) {
      const QByteArray line = station.readLine().trimmed();
      if (line.contains("> Accept from")) ++accepts;
      if (line.contains("> Login : ")) ++logins;
      if (line.contains("> Disconnect  [")) ++disconnects;
      if (line.contains("BadHost Disconnect")) ++badHostLines;
      if (line.contains(kUnderflow)) ++underflows;
      if (line.contains("ERR") || line.contains("Err")) {
        if (++errorLines <= 40) std::printf("station: %s\n", line.constData());
      }
    }
  });
  QObject::connect(&station, &QProcess::readyReadStandardError, [&] {
    const QByteArray text = station.readAllStandardError();
    for (const QByteArray& line : text.split('\n'))
      if (!line.trimmed().isEmpty()) Fail("station says on stderr: " + line.trimmed().left(300).toStdString());
  });
  bool stopping = false, exited = false;
  QObject::connect(&station, &QProcess::finished, [&](int code, QProcess::ExitStatus status) {
    exited = true;
    if (!stopping) Fail("the station ended by itself, exit code " + std::to_string(code));
    else if (status != QProcess::NormalExit || code != 0)
      Fail("the station's exit after SIGTERM: code " + std::to_string(code));
    QCoreApplication::quit();
  });

  OperatorSettings settings;
  ApplyGain(settings);
  std::vector<double> frequencies;
  for (int c = 0; c < kChannelCount; ++c) frequencies.push_back(kBaseFrequency + kShift * c);
  std::vector<std::vector<std::string>> checkedLines(kChannelCount);
  for (const int c : kScheduleOnly) checkedLines[c] = files.fileLines[c];
  AirCheck air(options.rate, testkit::kCarrierPeak * settings.signalGain, frequencies, checkedLines);

  std::vector<User> users(kChannelCount);
  for (int c = 0; c < kChannelCount; ++c) {
    users[c].index = c;
    users[c].code = c < 2 ? kWriterCode : kSysopCode;
    users[c].reads = c != kSilentIndex;
    users[c].nextWord = 20.0 + 0.4 * c;
  }

  QElapsedTimer elapsed;
  elapsed.start();
  auto now = [&] { return static_cast<double>(elapsed.elapsed()) / 1000.0; };
  FigureCourse course;
  int quietSockets = -1;
  double nextSample = 0, nextFigures = kFigureEvery, nextBan = 10.0, nextWrong = 30.0;
  long bansTried = 0, bansTold = 0, wrongCallers = 0, slowedCallers = 0, wrongAddress = 0;
  Caller banned, wrong;
  bool quietChecked = false;
  double lastAudio = 0;
  bool stalled = false, rssTold = false;
  WebClients webClients(webPort, Fail);
  bool webStarted = false, webStopped = false;

  auto figureLine = [&](const char* what) {
    const Figures& f = course.Latest();
    long sessions = 0;
    for (const User& u : users) sessions += u.sessions;
    std::printf("%s %s station RSS %.1f MiB, fds %d (sockets %d), threads %d, CPU %.1f %%, underflows %ld, "
                "characters sent %ld found %ld, file lines %ld, sessions %ld, bans %ld, harness RSS peak %.1f MiB\n",
                what, qPrintable(Clock(now())), f.rssKiB / 1024.0, f.fds, f.socketFds, f.threads,
                course.CpuPercentSinceLastLook(), underflows, air.charactersSent, air.charactersFound, air.linesFound,
                sessions, bansTold, HarnessPeakKiB() / 1024.0);
    if (web)
      std::printf("%s %s web: %ld status polls, %ld events (%ld characters), events socket %s\n", what,
                  qPrintable(Clock(now())), webClients.polls, webClients.events, webClients.eventBytes,
                  webClients.socketOpen ? "open" : "closed");
    std::fflush(stdout);
  };

  auto markEchoes = [&](User& u, double t) {
    for (auto it = u.pending.begin(); it != u.pending.end();) {
      if (u.received.contains(it->first)) {
        ++u.echoed;
        air.Echoed(u.index, it->first.mid(1, it->first.size() - 2).toStdString(), t);
        it = u.pending.erase(it);
      } else {
        ++it;
      }
    }
    // A word cleared by a $Start before it went out is never echoed.
    while (!u.pending.empty() && u.pending.front().second < t - 2 * kEchoToAir) u.pending.erase(u.pending.begin());
    // Enough to hold a word that arrives in two reads.
    if (u.received.size() > 4096) u.received.remove(0, u.received.size() - 256);
  };

  auto connectUser = [&](User& u) {
    u.socket = std::make_unique<QTcpSocket>();
    u.received.clear();
    u.state = User::kIdle;
    u.leaving = false;
    u.drainUntil = 0;
    u.pending.clear();
    ++u.sessions;
    QTcpSocket* s = u.socket.get();
    if (!u.reads) s->setReadBufferSize(1);  // typed blind: it looks at nothing it is sent
    QObject::connect(s, &QTcpSocket::readyRead, s, [&u, s, &markEchoes, &now] {
      if (!u.reads && u.drainUntil == 0) {
        if (u.state == User::kIdle) {
          u.state = User::kPrompted;
          QTimer::singleShot(1500, s, [&u, s] {
            s->write(u.code + "\r\n");
            QTimer::singleShot(1500, s, [&u] { u.state = User::kLoggedIn; });
          });
        }
        return;
      }
      u.received += s->readAll();
      if (u.state == User::kIdle && u.received.contains(kPrompt)) {
        u.state = User::kPrompted;
        s->write(u.code + "\r\n");
      }
      if (u.state == User::kPrompted && u.received.contains(kLoggedIn)) u.state = User::kLoggedIn;
      markEchoes(u, now());
    });
    QObject::connect(s, &QTcpSocket::disconnected, s, [&u] {
      if (!u.leaving) Fail("user on channel " + std::to_string(u.index + 1) + " was cut off");
    });
    s->connectToHost("127.0.0.1", static_cast<quint16>(base + u.index));
  };

  auto startCaller = [&](Caller& caller, const QString& from, double t) {
    caller = Caller{};
    caller.socket = std::make_unique<QTcpSocket>();
    caller.startedAt = t;
    if (!caller.socket->bind(QHostAddress(from))) Fail("cannot bind a caller to " + from.toStdString());
    QTcpSocket* s = caller.socket.get();
    QObject::connect(s, &QTcpSocket::disconnected, s, [&caller] { caller.closed = true; });
    s->connectToHost("127.0.0.1", static_cast<quint16>(base + kCallerIndex));
  };

  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const double t = now();
    // The recording, as far as it has been written: a few seconds at a time, so that a
    // run that fell behind catches up without holding the loop.
    for (int pieces = 0; pieces < 4; ++pieces) {
      if (!wav.Read(piece, static_cast<std::size_t>(options.rate))) {
        Fail(wav.Error());
        break;
      }
      if (piece.empty()) break;
      air.Feed(piece);
      lastAudio = t;
    }
    if (!stopping && t - lastAudio > 30.0 && !stalled) {
      stalled = true;
      Fail("no audio from the station for 30 s, " + std::to_string(wav.SamplesRead()) + " samples in all");
    }
    if (wav.SampleRate() != 0 && wav.SampleRate() != options.rate)
      Fail("the recording is at " + std::to_string(wav.SampleRate()) + " Hz");
    for (const std::string& overdue : air.TakeOverdue(t - kEchoToAir)) Fail(overdue);

    if (t >= nextSample && !stopping) {
      nextSample += kSampleEvery;
      const Figures f = ReadFigures(pid, t);
      if (!f.valid) Fail("cannot read the figures of process " + std::to_string(pid));
      course.Add(f, t >= warmUp);
      // Before the first user calls: the listeners only.
      if (quietSockets < 0 && wav.SamplesRead() > 0) quietSockets = f.socketFds;
      if (!quietChecked && t >= quietCheck) {
        quietChecked = true;
        if (f.socketFds != quietSockets)
          Fail("the station holds " + std::to_string(f.socketFds) + " sockets after every caller left, " +
               std::to_string(quietSockets) + " before the first came");
      }
    }
    if (t >= nextFigures && t < total && !stopping) {
      nextFigures += kFigureEvery;
      figureLine("soak:");
      // Told as soon as it shows, not only after days.
      if (course.HaveWarm() && !rssTold) {
        const Trend rss = course.Rss();
        if (std::fabs(rss.last - rss.first) > 0.05 * rss.first) {
          rssTold = true;
          Fail("resident memory has moved by more than 5 % since the warm-up: " + rss.Text(" KiB"));
        }
      }
      for (const std::string& missing : air.TakeMissingLines()) Fail("not on the air these five minutes: " + missing);
    }

    if (web && quietSockets >= 0 && !webStarted) {
      webStarted = true;
      webClients.Start();
    }
    if (web && t >= usersLeave && !webStopped) {
      webStopped = true;
      webClients.Stop();
    }
    if (web && webStarted && !webStopped) webClients.Tick(t);

    for (User& u : users) {
      const bool away = quietSockets < 0 || Away(u, t, usersLeave) || !HasUser(u.index);
      if (!away && !u.socket) {
        connectUser(u);
        continue;
      }
      if (away && u.socket && !u.leaving) {
        u.leaving = true;
        if (!u.reads) {
          // Only now does it look at what it was sent.
          u.drainUntil = t + 3.0;
          u.socket->setReadBufferSize(0);
          u.received += u.socket->readAll();
          markEchoes(u, t);
          continue;
        }
      }
      if (u.leaving && u.socket && t >= u.drainUntil) {
        u.words += 0;
        // The next session's user must not hear this socket go.
        u.socket->disconnect();
        u.socket->disconnectFromHost();
        u.socket.release()->deleteLater();
        continue;
      }
      if (!u.socket || u.leaving || u.state != User::kLoggedIn || t < u.nextWord || t >= typingEnds) continue;
      // No word just before leaving: it could still be queued when the user goes.
      if (Away(u, t + 10.0, usersLeave)) continue;
      // A steady carrier swallows the character next to it on either side: the inner
      // blanks survive.
      const QByteArray word = "  u" + QByteArray::number(u.index + 1) + "n" + QByteArray::number(++u.count) + "  ";
      u.socket->write(word);
      u.pending.push_back({word, t});
      ++u.words;
      u.nextWord = t + 8.0 + (u.index % 5);
    }

    // The banned caller, once a minute: told and turned away.
    if (!stopping && t >= nextBan && t < usersLeave) {
      nextBan += 60.0;
      ++bansTried;
      startCaller(banned, kBannedAddress, t);
      QTcpSocket* s = banned.socket.get();
      QObject::connect(s, &QTcpSocket::readyRead, s, [&banned, &bansTold, s] {
        banned.text += s->readAll();
        if (banned.text.contains(kBanned) && !banned.text.contains("counted")) {
          ++bansTold;
          banned.text += "counted";
        }
      });
    }
    if (banned.socket && t - banned.startedAt > 15.0) {
      if (!banned.text.contains(kBanned) || !banned.closed)
        Fail("the banned caller was not turned away: " + banned.text.left(300).toStdString());
      banned.socket.reset();
    }

    // A caller with wrong codes every five minutes, from a new address of this machine:
    // four codes, each doubling the wait before the next prompt, and never banned.
    if (!stopping && t >= nextWrong && t < usersLeave - 30.0) {
      nextWrong += kFigureEvery;
      ++wrongCallers;
      ++wrongAddress;
      startCaller(wrong, QString("127.0.%1.%2").arg(1 + wrongAddress / 250).arg(1 + wrongAddress % 250), t);
      QTcpSocket* s = wrong.socket.get();
      QObject::connect(s, &QTcpSocket::readyRead, s, [&wrong, s] {
        wrong.text += s->readAll();
        const int asked = static_cast<int>(wrong.text.count(kAsked));
        if (Waits(wrong.text).size() >= 4) {
          s->disconnectFromHost();
        } else if (asked > wrong.wrongCodes && !wrong.text.contains(kBanned)) {
          ++wrong.wrongCodes;
          s->write("wrong" + QByteArray::number(wrong.wrongCodes) + "\r\n");
        }
      });
    }
    if (wrong.socket && (wrong.closed || t - wrong.startedAt > 40.0)) {
      if (Waits(wrong.text) != std::vector<int>{1, 2, 4, 8} || wrong.text.contains(kBanned) || !wrong.closed)
        Fail("the caller with wrong codes was not slowed down: " + wrong.text.left(400).toStdString());
      else
        ++slowedCallers;
      wrong.socket.reset();
    }

    if (!stopping && t >= total) {
      stopping = true;
      course.Add(ReadFigures(pid, t), true);
      figureLine("soak: end");
      kill(pid, SIGTERM);  // it plays out what is queued, then ends
      QTimer::singleShot(30000, [&] {
        if (!exited) {
          Fail("the station did not end within 30 s of SIGTERM");
          station.kill();
        }
      });
    }
  });
  tick.start(200);
  QCoreApplication::exec();
  tick.stop();
  for (User& u : users) u.socket.reset();
  banned.socket.reset();
  wrong.socket.reset();

  // The rest of the recording, then everything echoed must have been found.
  for (;;) {
    if (!wav.Read(piece, static_cast<std::size_t>(options.rate) * 10) || piece.empty()) break;
    air.Feed(piece);
  }
  if (!wav.Ended()) Fail("the station's recording did not end with the station");
  for (const std::string& overdue : air.TakeOverdue(1e18)) Fail(overdue);
  // A run shorter than the figure lines' interval checks the files once, over the run.
  if (total < kFigureEvery + 60)
    for (const std::string& missing : air.TakeMissingLines()) Fail("never on the air: " + missing);

  long words = 0, echoed = 0, sessions = 0;
  for (const User& u : users) {
    words += u.words;
    echoed += u.echoed;
    sessions += u.sessions;
    if (HasUser(u.index) && u.words == 0) Fail("channel " + std::to_string(u.index + 1) + " typed nothing");
  }
  // A $Start clears what its channel still had queued, typed words too; losing more than
  // that would be a queue that drops text.
  if (echoed * 2 < words) Fail("only " + std::to_string(echoed) + " of " + std::to_string(words) + " words went out");
  if (underflows > 0) Fail(std::to_string(underflows) + " underflow lines");
  if (bansTold != bansTried) Fail(std::to_string(bansTold) + " of " + std::to_string(bansTried) + " banned calls turned away");
  if (web && (webClients.polls == 0 || webClients.events == 0))
    Fail("the web clients had " + std::to_string(webClients.polls) + " answers and " +
         std::to_string(webClients.events) + " events");
  if (slowedCallers != wrongCallers)
    Fail(std::to_string(slowedCallers) + " of " + std::to_string(wrongCallers) + " callers with wrong codes slowed down");

  // The station's own figures after the warm-up.
  if (!course.HaveWarm()) {
    Fail("no figures after the warm-up");
  } else {
    const Trend rss = course.Rss();
    const double growth = 100.0 * (rss.last - rss.first) / rss.first;
    if (std::fabs(growth) > 5.0 && !rssTold) Fail("resident memory moved by " + std::to_string(growth) + " %: " + rss.Text(" KiB"));
    if (course.Threads().max != course.Threads().first || course.Threads().last != course.Threads().first)
      Fail("threads not flat: " + course.Threads().Text(""));
    if (course.Files().max != course.Files().first || course.Files().last != course.Files().first)
      Fail("descriptors other than sockets not flat: " + course.Files().Text(""));
  }

  std::printf("soak: %.1f minutes at %d Hz; %ld accepts, %ld logins, %ld disconnects, %ld sessions, %ld BadHost lines, "
              "%ld error lines, %ld underflow lines\n",
              options.minutes, options.rate, accepts, logins, disconnects, sessions, badHostLines, errorLines, underflows);
  if (course.HaveWarm()) {
    std::printf("soak: station RSS %.1f MiB after the warm-up of %.0f s, %.1f MiB at the end, max %.1f MiB\n",
                course.Rss().first / 1024.0, warmUp, course.Rss().last / 1024.0, course.Rss().max / 1024.0);
    std::printf("soak: station fds %s; other than sockets %s; sockets %d with no caller; threads %s\n",
                course.Fds().Text("").c_str(), course.Files().Text("").c_str(), quietSockets,
                course.Threads().Text("").c_str());
  }
  std::printf("soak: station CPU %.1f %% of a core over the run; %.0f s of audio decoded\n",
              course.CpuPercentOverall(), static_cast<double>(wav.SamplesRead()) / options.rate);
  std::printf("soak: %ld words typed, %ld echoed; characters sent %ld, found on the air %ld; file lines found %ld\n",
              words, echoed, air.charactersSent, air.charactersFound, air.linesFound);
  std::printf("soak: %ld of %ld banned calls turned away, %ld of %ld callers with wrong codes slowed down\n", bansTold,
              bansTried, slowedCallers, wrongCallers);
  std::printf("soak: harness peak RSS %.1f MiB\n", HarnessPeakKiB() / 1024.0);
  if (failures > 0)
    for (int c = 0; c < kChannelCount; ++c) std::printf("channel %d, last on the air: %s\n", c + 1, air.Tail(c, 300).c_str());
  if (failures > 0) {
    // The station's log, for the operator to look into.
    dir.setAutoRemove(false);
    std::printf("soak: the station directory is kept: %s\n", qPrintable(dir.path()));
  }
  std::printf("soak: %s\n", failures == 0 ? "PASS" : "FAIL");
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace tarnvik::soak

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tarnvik::soak::Options options;
  bool ok = argc >= 2;
  if (ok) options.minutes = std::atof(argv[1]);
  for (int i = 2; ok && i < argc; ++i) {
    if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc) {
      options.rate = std::atoi(argv[++i]);
    } else {
      ok = false;
    }
  }
  const int rates[] = {8000, 11025, 22050, 44100};
  if (!ok || options.minutes < 1.0 || std::find(std::begin(rates), std::end(rates), options.rate) == std::end(rates)) {
    std::fprintf(stderr, "usage: soak MINUTES [--rate 8000|11025|22050|44100] (MINUTES at least 1)\n");
    return 2;
  }
  return tarnvik::soak::Run(options);
}
