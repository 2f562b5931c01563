// A caller on 127.0.0.1 typing anything: option negotiation, codes, text, in blocks of
// varying size, the station clock moving on now and then. One gateway for the whole
// run, a fresh connection, fresh access files and an hour gone for every input, so one
// input cannot hold up the callers of the next.
#include <QByteArray>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTime>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

#include "channel/channels.h"
#include "engine/channel_source.h"
#include "station/operator_log.h"
#include "station/station_files.h"
#include "station/station_model.h"
#include "station/station_clock.h"
#include "station/channel_program.h"
#include "programming/text_macros.h"
#include "remote/access_files.h"
#include "remote/login_delays.h"
#include "signal/operator_settings.h"
#include "signal/signal_channel.h"
#include "telnet/telnet_gateway.h"

namespace {

using namespace tarnvik;

constexpr int kChannel = 0;
constexpr qint64 kWaitMs = 2000;
// Sizes of the blocks written in turn; the last is beyond what one read takes.
constexpr qsizetype kBlocks[] = {1, 5, 64, 700, 2100};

int FreePort() {
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

template <typename Done>
bool Pump(Done done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > kWaitMs) return false;
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

struct Rig {
  Rig()
      : files(dir.path()),
        clock(QDateTime(QDate(2026, 12, 5), QTime(14, 5, 9), Qt::UTC)),
        log(clock, files.Path("Log")),
        macros(clock),
        channels([this](const std::string& line) { log.WriteLog(QByteArray::fromStdString(line)); }),
        port(FreePort()),
        sessions(model, files, log, macros, channels, clock, 0),
        gateway(sessions, port - kChannel, QHostAddress::LocalHost) {
    for (int c = 0; c < kChannelCount; ++c) {
      auto& g = source.list.emplace_back(std::make_unique<SignalChannel>());
      g->SetChannel(c, 100 * c);
      g->Init(8000, 1000.0 + 100 * c, MODE_SILENT);
      g->Update(8000, 1000.0 + 100 * c, 0, 0, 1);
    }
    channels.Attach(&source, ChannelRun{MODE_BPSK, "None"});
    Listen();
  }
  void Listen() {
    int error = 0;
    if (gateway.OpenListenPort(kChannel, TelnetGateway::kStationPortBase + kChannel, error) != 0) __builtin_trap();
  }
  void Reset() {
    WriteFile(files.Path(kPasswordFile), "good 0x1ffff\nlook 0xffff\n");
    WriteFile(files.Path(kBadHostFile), "# the operator's list\n10.1.1.1   Sat Dec  5 14:05:09 2026 UST\n");
    QDir(files.Path("Log")).removeRecursively();
    QDir(dir.path()).mkdir("Log");
    // An hour on: the waits that earlier inputs' wrong codes started from 127.0.0.1 are
    // over and forgotten.
    clock.Advance(LoginDelays::kForgetMs);
    for (int c = 0; c < kChannelCount; ++c) {
      int entry = 0;
      while (source.list[c]->Pop(entry)) {
      }
      source.list[c]->SetLock(0);
    }
  }

  QTemporaryDir dir;
  StationFiles files;
  StationModel model;
  DrivenClock clock;
  OperatorLog log;
  TextMacros macros;
  struct Generators : ChannelSource {
    SignalChannel* Channel(int j) const noexcept override { return list[j].get(); }
    std::vector<std::unique_ptr<SignalChannel>> list;
  } source;
  Channels channels;
  int port;
  RemoteSessions sessions;
  TelnetGateway gateway;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Rig rig;
  rig.Reset();

  QTcpSocket client;
  QByteArray received;
  QObject::connect(&client, &QTcpSocket::readyRead, [&] { received += client.readAll(); });
  client.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(rig.port));
  auto closed = [&] { return client.state() == QAbstractSocket::UnconnectedState; };
  // Typing starts at the prompt, as a person would.
  if (!Pump([&] { return received.endsWith(':') || closed(); })) __builtin_trap();

  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  qsizetype at = 0;
  for (std::size_t b = 0; at < input.size() && !closed(); ++b) {
    const qsizetype length = kBlocks[b % std::size(kBlocks)];
    client.write(input.mid(at, length));
    at += length;
    Pump([&] { return client.bytesToWrite() == 0 || closed(); });
    QCoreApplication::processEvents();
    // Every other block lands in a wait after a wrong code, every other after its end.
    if (b % 2 == 1) rig.clock.Advance(LoginDelays::kLongestMs);
  }
  client.disconnectFromHost();
  // The gateway has handled every byte once it has seen the caller leave.
  const bool finished = Pump([&] { return closed() && rig.gateway.User(kChannel).LinkState() == LINK_IDLE; });
  if (!finished) {
    std::fprintf(stderr, "telnet_receive: the gateway kept the caller; channel reset\n");
    // A caller the gateway still holds would be turned away next time.
    rig.gateway.ResetChannel(kChannel);
    rig.Listen();
  }
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return 0;
}
