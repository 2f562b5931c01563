// A live station left running for a while: sixteen channels on schedules, a master
// list that loops, telnet users coming and going, one caller that never reads and one
// that keeps typing wrong codes from this machine, which slows it down instead of
// banning it. Afterwards the audio is decoded and the log is checked.
//
//   soak MINUTES
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/paced_device.h"
#include "audio/wav_file.h"
#include "console/station.h"
#include "psk_demod.h"
#include "signal_fixtures.h"

namespace tarnvik {
namespace {

constexpr const char* kCode = "SoakSysop";
constexpr const char* kPrompt = "Please input your authentication code :";
constexpr const char* kLoggedIn = "-----------------------------------------------------------\r\n";
constexpr const char* kBanned = "Your system has made the BadHost list.";
constexpr const char* kAsked = "code :";  // the first prompt and the later ones
constexpr const char* kWait = "Please wait ";
constexpr int kRate = 44100;
constexpr double kWarmUp = 20.0;
constexpr int kSilentIndex = 15;  // the user who never reads
constexpr int kBanIndex = 0;      // the channel of the caller with wrong codes
constexpr int kProbeIndex = 1;    // the channel of the caller after it

int failures = 0;

void Fail(const std::string& what) {
  ++failures;
  std::printf("FAIL: %s\n", what.c_str());
  std::fflush(stdout);
}

long ResidentBytes() {
  QFile statm("/proc/self/statm");
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
  if (fields.size() < 2) return 0;
  return fields[1].toLong() * sysconf(_SC_PAGESIZE);
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool PortsFree(int base) {
  for (int c = 0; c < kChannelCount; ++c) {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::Any, static_cast<quint16>(base + c))) return false;
  }
  return true;
}

bool WriteStation() {
  bool ok = true;
  for (int n = 1; n <= kChannelCount; ++n) {
    const QString dir = QString("Channel-%1").arg(n);
    ok &= QDir().mkpath(dir);
    ok &= WriteFile(dir + "/schedule.lst", "ALPHA.TXT\nBRAVO.TXT\n");
    ok &= WriteFile(dir + "/ALPHA.TXT", QString("alpha on ch %1 ").arg(n).toLatin1());
    ok &= WriteFile(dir + "/BRAVO.TXT", QString("bravo ch %1 ends ").arg(n).toLatin1());
    ok &= WriteFile(dir + "/header.txt", QString("soak %1 ^U ").arg(n).toLatin1());
  }
  QByteArray master;
  for (int n = 1; n <= kChannelCount; ++n) master += "$Start=" + QByteArray::number(n) + "\n";
  // Two channels wrap up and come back; $Reload makes the list loop.
  master += "$Wait=15\n$Wrap=3\n$Wrap=9\n$Wait=20\n$Start=3\n$Start=9\n$Wait=10\n$Reload\n";
  ok &= WriteFile("Master.lst", master);
  ok &= WriteFile("PASSWORD.ini", QByteArray(kCode) + " 0xFFFFFFFF\n");
  ok &= WriteFile("BADHOST.ini", "");
  return ok;
}

struct Word {
  QByteArray text;  // with the blanks that keep it apart from the next one
  bool echoed = false;
};

// One telnet user on one channel, driven by the scenario's clock.
struct User {
  int index = 0;
  bool reads = true;
  std::vector<std::pair<double, double>> away;  // [leave, return) in seconds
  std::unique_ptr<QTcpSocket> socket;
  QByteArray received;  // since the last connect
  enum { kIdle, kPrompted, kLoggedIn } state = kIdle;
  bool leaving = false;
  double connectedAt = 0;
  double nextWord = 0;
  int count = 0;
  int sessions = 0;
  std::vector<Word> words;
  std::vector<std::size_t> pending;  // this session's words, not yet echoed
};

// The echo is what the channel took for transmission.
void MarkEchoes(User& u) {
  for (auto it = u.pending.begin(); it != u.pending.end();) {
    if (u.received.contains(u.words[*it].text)) {
      u.words[*it].echoed = true;
      it = u.pending.erase(it);
    } else {
      ++it;
    }
  }
}

bool Away(const User& user, double t) {
  for (const auto& [from, to] : user.away)
    if (t >= from && t < to) return true;
  return false;
}

// The HH:MM:SS of a log line in seconds, -1 when it has none.
int Stamp(const QByteArray& line) {
  static const QRegularExpression form("^(\\d\\d):(\\d\\d):(\\d\\d) > ");
  const auto m = form.match(QString::fromLatin1(line));
  if (!m.hasMatch()) return -1;
  return m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt();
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

void CheckLog(const std::vector<QByteArray>& mirrored, int base, int& accepts) {
  const QStringList files = QDir(OperatorLog::kDirectory).entryList({"*.log"}, QDir::Files, QDir::Name);
  std::vector<QByteArray> lines;
  for (const QString& name : files) {
    QFile file(QDir(OperatorLog::kDirectory).filePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
      Fail("cannot read log " + name.toStdString());
      continue;
    }
    int last = -1;
    for (QByteArray line : file.readAll().split('\n')) {
      if (line.isEmpty()) continue;
      const int stamp = Stamp(line);
      if (stamp < 0) Fail("log line without a time: " + line.toStdString());
      if (stamp < last) Fail("log time goes backwards at: " + line.toStdString());
      last = std::max(last, stamp);
      lines.push_back(line);
    }
  }
  // Lines from two threads may reach the file and the mirror in either order.
  std::vector<QByteArray> a = lines, b = mirrored;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  if (a != b) Fail("log file has " + std::to_string(a.size()) + " lines, the station wrote " + std::to_string(b.size()));

  // Per port: is a caller accepted, and has it logged in.
  std::map<int, std::pair<bool, bool>> open;
  static const QRegularExpression accept("> Accept from \\[(.*)\\] on Port\\s*(\\d+)$");
  static const QRegularExpression login("> Login : (.*) on Ch (\\d+) ");
  static const QRegularExpression disconnect("> Disconnect  \\[(.*)\\] on Port\\s*(\\d+)$");
  static const QRegularExpression banned("> BadHost Disconnect ");
  accepts = 0;
  for (const QByteArray& raw : lines) {
    const QString line = QString::fromLatin1(raw);
    if (auto m = accept.match(line); m.hasMatch()) {
      const int port = m.captured(2).toInt();
      if (open[port].first) Fail("second accept without a disconnect: " + raw.toStdString());
      open[port] = {true, false};
      ++accepts;
    } else if (auto m2 = login.match(line); m2.hasMatch()) {
      const int port = base + m2.captured(2).toInt() - 1;
      if (!open[port].first || open[port].second) Fail("login without its accept: " + raw.toStdString());
      open[port].second = true;
    } else if (auto m3 = disconnect.match(line); m3.hasMatch()) {
      const int port = m3.captured(2).toInt();
      if (!open[port].first) Fail("disconnect without its accept: " + raw.toStdString());
      // Only the callers with wrong codes leave without a login.
      const bool slowed = port == base + kBanIndex || port == base + kProbeIndex;
      if (!open[port].second && !slowed) Fail("disconnect without a login: " + raw.toStdString());
      open[port] = {false, false};
    } else if (banned.match(line).hasMatch()) {
      // The banned caller was accepted and never logged in; the one turned away was not.
      const int port = base + kBanIndex;
      if (open[port].first && !open[port].second) open[port] = {false, false};
    }
  }
  for (const auto& [port, state] : open)
    if (state.first) Fail("accept on port " + std::to_string(port) + " without its disconnect");
}

int Run(double minutes) {
  QTemporaryDir dir;
  if (!dir.isValid() || !QDir::setCurrent(dir.path()) || !WriteStation()) {
    Fail("cannot set up the station directory");
    return 1;
  }
  int base = 30000 + static_cast<int>(getpid() % 10000);
  for (int tries = 0; !PortsFree(base); ++tries) {
    if (tries == 50) {
      Fail("no free telnet ports");
      return 1;
    }
    base = 30000 + (base - 30000 + 16) % 10000;
  }
  const double total = minutes * 60.0;
  const double typingEnds = total - 25.0;
  const double usersLeave = total - 18.0;
  const double banAt = total - 14.0;
  const double probeAt = total - 7.0;

  Panel panel;
  RealClock clock;
  StationWiring wiring;
  const std::string wavPath = QDir(dir.path()).filePath("soak.wav").toStdString();
  wiring.output = [wavPath]() -> std::unique_ptr<WaveOut> { return std::make_unique<PacedDevice>(wavPath); };
  wiring.telnetPortBase = base;
  std::vector<QByteArray> mirrored;
  std::mutex mirrorLock;
  Station* stationPointer = nullptr;
  wiring.messageBox = [&stationPointer](const QString& text, bool) {
    Fail("message box: " + text.toStdString());
    if (stationPointer) stationPointer->Log().WriteLog(text.toLatin1());
  };
  Station station(panel, clock, std::move(wiring));
  stationPointer = &station;
  station.Log().SetMirror([&](const QByteArray& line) {
    std::lock_guard lock(mirrorLock);
    mirrored.push_back(line);
  });
  StationOptions options;
  options.settings.sampleRate = kRate;
  options.settings.callsign = "N0SOAK";
  station.Initialise(options);
  panel.enable.SetChecked(true);
  station.OnOK();

  std::vector<User> users(kChannelCount);
  for (int c = 0; c < kChannelCount; ++c) {
    User& u = users[c];
    u.index = c;
    u.reads = c != kSilentIndex;
    u.nextWord = 25.0 + 0.3 * c;  // once every schedule has sent its first file
    if (c % 4 == 3 && c != kSilentIndex) {
      u.away.push_back({0.3 * total + c * 0.5, 0.3 * total + c * 0.5 + 12.0});
      if (total >= 110) u.away.push_back({0.55 * total, 0.55 * total + 10.0});
    }
    u.away.push_back({usersLeave, 1e9});
  }

  QElapsedTimer elapsed;
  elapsed.start();
  auto now = [&] { return elapsed.elapsed() / 1000.0; };
  long rssStart = 0, rssEnd = 0;
  bool stopped = false;

  // The caller with wrong codes from this machine, and the one after it from here too.
  std::unique_ptr<QTcpSocket> banner, probe;
  QByteArray bannerText, probeText;
  int wrongCodes = 0;
  bool bannerClosed = false, probeClosed = false;

  auto connectUser = [&](User& u) {
    u.socket = std::make_unique<QTcpSocket>();
    u.received.clear();
    u.state = User::kIdle;
    u.leaving = false;
    u.pending.clear();
    u.connectedAt = now();
    ++u.sessions;
    QTcpSocket* s = u.socket.get();
    if (u.reads) {
      QObject::connect(s, &QTcpSocket::readyRead, s, [&u, s] {
        u.received += s->readAll();
        if (u.state == User::kIdle && u.received.contains(kPrompt)) {
          u.state = User::kPrompted;
          s->write(QByteArray(kCode) + "\r\n");
        }
        if (u.state == User::kPrompted && u.received.contains(kLoggedIn)) u.state = User::kLoggedIn;
        MarkEchoes(u);
      });
    } else {
      // Typed blind: it never looks at what the station sends.
      s->setReadBufferSize(1);
      QObject::connect(s, &QTcpSocket::connected, s, [&u, s] {
        QTimer::singleShot(1500, s, [&u, s] {
          s->write(QByteArray(kCode) + "\r\n");
          QTimer::singleShot(1500, s, [&u] { u.state = User::kLoggedIn; });
        });
      });
    }
    QObject::connect(s, &QTcpSocket::disconnected, s, [&u, c = u.index] {
      if (!u.leaving) Fail("user on channel " + std::to_string(c + 1) + " was cut off");
    });
    s->connectToHost("127.0.0.1", static_cast<quint16>(base + u.index));
  };

  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const double t = now();
    if (rssStart == 0 && t >= kWarmUp) rssStart = ResidentBytes();
    for (User& u : users) {
      const bool away = t < 2.0 || Away(u, t);
      if (!away && !u.socket) {
        connectUser(u);
      } else if (away && u.socket) {
        u.leaving = true;
        if (!u.reads) {
          // Only now does it look at what it was sent.
          u.socket->setReadBufferSize(0);
          while (u.socket->waitForReadyRead(300)) {
          }
          u.received += u.socket->readAll();
          MarkEchoes(u);
        }
        // The next session's user must not hear this socket go.
        u.socket->disconnect();
        u.socket->disconnectFromHost();
        u.socket.release()->deleteLater();
        continue;
      }
      if (!u.socket || u.state != User::kLoggedIn || t < u.nextWord || t >= typingEnds) continue;
      // No word just before leaving: it could still be queued when the user goes.
      if (Away(u, t + 8.0)) continue;
      Word w;
      // A steady carrier swallows the character next to it on either side (one reversal
      // only between text and carrier): the inner blanks survive.
      w.text = "  u" + QByteArray::number(u.index + 1) + "n" + QByteArray::number(++u.count) + "  ";
      u.socket->write(w.text);
      u.pending.push_back(u.words.size());
      u.words.push_back(w);
      u.nextWord = t + 3.0 + (u.index % 5) * 0.5;
    }
    if (!banner && t >= banAt) {
      banner = std::make_unique<QTcpSocket>();
      QTcpSocket* s = banner.get();
      QObject::connect(s, &QTcpSocket::readyRead, s, [&, s] {
        bannerText += s->readAll();
        const int asked = static_cast<int>(bannerText.count(kAsked));
        // A new wrong code at every prompt; after the fourth wait it hangs up.
        if (Waits(bannerText).size() >= 4) {
          s->disconnectFromHost();
        } else if (asked > wrongCodes && !bannerText.contains(kBanned)) {
          ++wrongCodes;
          s->write("wrong" + QByteArray::number(wrongCodes) + "\r\n");
        }
      });
      QObject::connect(s, &QTcpSocket::disconnected, s, [&] { bannerClosed = true; });
      s->connectToHost("127.0.0.1", static_cast<quint16>(base + kBanIndex));
    }
    if (!probe && t >= probeAt && bannerClosed) {
      probe = std::make_unique<QTcpSocket>();
      QTcpSocket* s = probe.get();
      // Told to wait the rest of the address's wait, it hangs up.
      QObject::connect(s, &QTcpSocket::readyRead, s, [&, s] {
        probeText += s->readAll();
        if (probeText.contains(kWait) && probeText.endsWith("\r\n")) s->disconnectFromHost();
      });
      QObject::connect(s, &QTcpSocket::disconnected, s, [&] { probeClosed = true; });
      s->connectToHost("127.0.0.1", static_cast<quint16>(base + kProbeIndex));
    }
    if (!stopped && t >= total) {
      stopped = true;
      rssEnd = ResidentBytes();
      station.OnStop();  // the loop ends once the station has stopped
    }
    if (station.EngineEnded()) {
      Fail("the engine ended itself");
      stopped = true;
      station.OnStop();
    }
  });
  tick.start(200);
  QObject::connect(&station, &Station::stopped, [] { QCoreApplication::quit(); });
  QCoreApplication::exec();
  tick.stop();
  for (User& u : users) u.socket.reset();

  // This machine is never banned: four wrong codes, each doubling the wait before the
  // next prompt, nothing in BADHOST.ini, and the next caller from here told to wait on.
  if (wrongCodes != 4) Fail("the caller with wrong codes sent " + std::to_string(wrongCodes) + " codes, not 4");
  if (Waits(bannerText) != std::vector<int>{1, 2, 4, 8} || bannerText.contains(kBanned) || !bannerClosed)
    Fail("the caller with wrong codes was not slowed down: " + bannerText.toStdString());
  const std::vector<int> probeWaits = Waits(probeText);
  if (probeWaits.size() != 1 || probeWaits[0] < 1 || probeWaits[0] > 8 || probeText.contains(kBanned) ||
      probeText.contains(kAsked) || !probeClosed)
    Fail("the caller after it was not told to wait: " + probeText.toStdString());
  {
    QFile bad("BADHOST.ini");
    const QByteArray text = bad.open(QIODevice::ReadOnly) ? bad.readAll() : QByteArray("<missing>");
    if (!text.isEmpty()) Fail("BADHOST.ini holds: " + text.toStdString());
  }

  const std::vector<QByteArray> lines = [&] {
    std::lock_guard lock(mirrorLock);
    return mirrored;
  }();
  int underflows = 0;
  for (const QByteArray& line : lines) underflows += line.contains(kUnderflowText);
  if (underflows > 0) Fail(std::to_string(underflows) + " underflow lines");
  int accepts = 0;
  CheckLog(lines, base, accepts);

  const double growth = rssStart > 0 ? 100.0 * (rssEnd - rssStart) / rssStart : 0.0;
  if (rssStart == 0 || growth > 5.0 || growth < -5.0) Fail("resident memory moved by more than 5 %");

  int rate = 0;
  std::vector<std::int16_t> samples;
  std::string error;
  if (!ReadWav(wavPath, rate, samples, &error) || rate != kRate) {
    Fail("cannot read the recording: " + error);
    return 1;
  }
  const std::vector<double> signal(samples.begin(), samples.end());
  samples = {};
  std::vector<std::string> decoded(kChannelCount);
  {
    const double level = testkit::kCarrierPeak * panel.settings.signalGain;
    std::vector<std::thread> workers;
    for (int c = 0; c < kChannelCount; ++c)
      workers.emplace_back([&, c] { decoded[c] = testkit::ReceiveBpsk(signal, kRate, 1000.0 + 100 * c, level); });
    for (auto& w : workers) w.join();
  }
  long typedChars = 0, echoedChars = 0, foundChars = 0, words = 0, echoed = 0, sessions = 0;
  for (const User& u : users) {
    sessions += u.sessions;
    for (const Word& w : u.words) {
      ++words;
      echoed += w.echoed;
      typedChars += w.text.trimmed().size();
      if (!w.echoed) continue;  // cleared from the queue by a $Start before it went out
      echoedChars += w.text.trimmed().size();
      if (decoded[u.index].find(w.text.mid(1, w.text.size() - 2).toStdString()) != std::string::npos) {
        foundChars += w.text.trimmed().size();
      } else {
        Fail("channel " + std::to_string(u.index + 1) + " echoed but never sent" + w.text.toStdString());
      }
    }
    if (u.words.empty()) Fail("channel " + std::to_string(u.index + 1) + " typed nothing");
  }

  // Every $Start clears what its channel still had queued, typed words too; losing more
  // than that would be a queue that drops text.
  if (echoed * 2 < words)
    Fail("only " + std::to_string(echoed) + " of " + std::to_string(words) + " words were transmitted");
  std::printf("soak: %.1f minutes, %zu log lines, %d accepts, %ld sessions, %d underflow lines\n", minutes,
              lines.size(), accepts, sessions, underflows);
  std::printf("soak: RSS %.1f MiB after %.0f s, %.1f MiB at the end (%+.2f %%)\n", rssStart / 1048576.0, kWarmUp,
              rssEnd / 1048576.0, growth);
  std::printf("soak: %ld words typed (%ld taken for transmission), %ld characters typed, %ld taken, %ld found "
              "in the audio\n",
              words, echoed, typedChars, echoedChars, foundChars);
  std::printf("soak: %d wrong codes from this machine, waits of %s s, later caller told to wait %d s\n", wrongCodes,
              [&] {
                std::string list;
                for (const int w : Waits(bannerText)) list += (list.empty() ? "" : " ") + std::to_string(w);
                return list;
              }().c_str(),
              probeWaits.empty() ? 0 : probeWaits[0]);
  if (failures > 0) {
    for (const QByteArray& line : lines) std::printf("log: %s\n", line.constData());
    for (int c = 0; c < kChannelCount; ++c) std::printf("channel %d decoded: %s\n", c + 1, decoded[c].c_str());
  }
  std::printf("soak: %s\n", failures == 0 ? "PASS" : "FAIL");
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace tarnvik

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const double minutes = argc > 1 ? std::atof(argv[1]) : 2.0;
  if (minutes < 1.0) {
    std::fprintf(stderr, "usage: soak MINUTES (at least 1)\n");
    return 2;
  }
  return tarnvik::Run(minutes);
}
