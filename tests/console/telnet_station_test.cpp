// Remote users on a live station: the real engine on the null device in real time, the
// gateway on real sockets, sixteen users typing at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "audio/paced_device.h"
#include "console/station.h"

namespace tarnvik {
namespace {

TEST(TelnetStation, SixteenUsersTypingAtOnceEachSeeOnlyTheirOwnChannel) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // PASSWORD.ini is opened by a relative name, so the test moves into the temporary directory
  // first and goes back at the end, before dir deletes it.
  const QString previous = QDir::currentPath();
  QDir::setCurrent(dir.path());
  {
    // The enclosing block destroys the file object, which flushes and closes it before the station
    // starts.
    QFile codes("PASSWORD.ini");
    ASSERT_TRUE(codes.open(QIODevice::WriteOnly));
    codes.write("Sysop 0xFFFFFFFF\n");
  }
  // The process number spreads the bases over 20000 to 39999, so two runs at once seldom share
  // ports: process 45123 gets 25123, and its channel c is reached at 25123 + c.
  const int base = 20000 + static_cast<int>(getpid() % 20000);
  Panel panel;
  RealClock clock;
  StationWiring wiring;
  wiring.output = [] { return std::make_unique<PacedDevice>(); };
  QStringList boxes;
  wiring.messageBox = [&](const QString& text, bool) { boxes << text; };
  wiring.telnetPortBase = base;
  Station station(panel, clock, std::move(wiring));
  station.Initialise();
  station.OnOK();
  ASSERT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();

  std::vector<std::unique_ptr<QTcpSocket>> users;
  std::vector<QByteArray> received(kChannelCount);
  for (int c = 0; c < kChannelCount; ++c) {
    auto& user = users.emplace_back(std::make_unique<QTcpSocket>());
    // Takes c by value and indexes users at each call, because a kept reference to user would
    // dangle once the vector grows.
    QObject::connect(user.get(), &QTcpSocket::readyRead, [&, c] { received[c] += users[c]->readAll(); });
    user->connectToHost("127.0.0.1", static_cast<quint16>(base + c));
  }
  // qWaitFor runs the event loop while it polls, and the slots above need that loop to fill
  // received. The 30 seconds cover all channels together.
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
    // The blanks and the x close the word: " k1x " from the first channel is no part of " k11x "
    // from the eleventh, so finding another user's text means it really crossed over.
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
  QDir::setCurrent(previous);
}

}  // namespace
}  // namespace tarnvik
