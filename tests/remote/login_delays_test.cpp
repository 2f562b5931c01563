// The waits of callers from this machine, and which addresses are this machine.
#include "remote/login_delays.h"

#include <gtest/gtest.h>

#include <QTimeZone>
#include <string>
#include <vector>

namespace tarnvik {
namespace {

// An IPv4 address needs four numbers of at most 255 with 127 first, so neither a bare prefix test
// nor a search for 127 would pass these rows. ::1 counts as well; the IPv4-mapped form does not.
TEST(LoginDelays, OnlyTheMachinesOwnAddressesAreLoopback) {
  const struct {
    const char* address;
    bool loopback;
  } cases[] = {
      {"127.0.0.1", true},     {"127.1.2.3", true},       {"127.255.255.254", true}, {"::1", true},
      {"128.0.0.1", false},    {"10.127.0.1", false},     {"198.51.100.2", false},   {"::ffff:127.0.0.1", false},
      {"127.0.0", false},      {"127.0.0.1.5", false},    {"127.0.0.300", false},    {"127.a.0.1", false},
      {"Unknown Peer", false}, {"", false},               {"0:0:0:0:0:0:0:2", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLoopbackAddress(c.address), c.loopback) << c.address;
}

TEST(LoginDelays, EachFailureDoublesTheWaitUpToAMinute) {
  LoginDelays delays;
  QDateTime now(QDate(2026, 12, 18), QTime(10, 0, 0), QTimeZone::utc());
  std::vector<qint64> waits;
  for (int i = 0; i < 9; ++i) {
    // Time is passed in, so nothing sleeps. Each wait must end exactly at now + wait: one
    // millisecond before, 1 is left, and at the end 0. The next failure comes at that end; the
    // seventh would double 32000 to 64000 and is held at 60000.
    const qint64 wait = delays.Failed("127.0.0.1", now);
    waits.push_back(wait);
    EXPECT_EQ(delays.Remaining("127.0.0.1", now), wait);
    EXPECT_EQ(delays.Remaining("127.0.0.1", now.addMSecs(wait - 1)), 1);
    EXPECT_EQ(delays.Remaining("127.0.0.1", now.addMSecs(wait)), 0);
    now = now.addMSecs(wait);
  }
  EXPECT_EQ(waits, (std::vector<qint64>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
  EXPECT_EQ(delays.Remaining("::1", now), 0) << "another address waits for nothing";
}

TEST(LoginDelays, ALoginOrAnHourWithoutFailuresStartsAfresh) {
  LoginDelays delays;
  const QDateTime now(QDate(2026, 12, 18), QTime(10, 0, 0), QTimeZone::utc());
  delays.Failed("127.0.0.1", now);
  // This failure falls inside the first wait and still doubles it.
  EXPECT_EQ(delays.Failed("127.0.0.1", now), 2000);
  delays.LoggedIn("127.0.0.1");
  EXPECT_EQ(delays.Remaining("127.0.0.1", now), 0);
  EXPECT_EQ(delays.Failed("127.0.0.1", now), 1000);
  EXPECT_EQ(delays.Failed("127.0.0.1", now.addMSecs(LoginDelays::kForgetMs - 1)), 2000);
  // The hour counts from the latest failure, which was at kForgetMs - 1. This one comes kForgetMs
  // + 1 after it, so the waits start over.
  EXPECT_EQ(delays.Failed("127.0.0.1", now.addMSecs(2 * LoginDelays::kForgetMs)), 1000);
}

// A caller cycling through 127.0.0.0/8 keeps no more than the bound of addresses; the
// one whose failure is oldest goes first.
TEST(LoginDelays, TheAddressesKeptAreBounded) {
  LoginDelays delays;
  const QDateTime start(QDate(2026, 12, 18), QTime(10, 0, 0), QTimeZone::utc());
  const auto address = [](std::size_t i) {
    return QByteArray("127.") + QByteArray::number(static_cast<int>(i / 65536 % 256)) + '.' +
           QByteArray::number(static_cast<int>(i / 256 % 256)) + '.' + QByteArray::number(static_cast<int>(i % 256));
  };
  const std::size_t n = LoginDelays::kMostAddresses + 10;
  // Failures one millisecond apart leave no doubt which ten are the oldest.
  for (std::size_t i = 0; i < n; ++i) delays.Failed(address(i), start.addMSecs(static_cast<qint64>(i)));
  // Looked at before any wait is over: only a forgotten address waits for nothing.
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(delays.Remaining(address(i), start), 0) << i;
  for (std::size_t i = 10; i < n; ++i) EXPECT_GT(delays.Remaining(address(i), start), 0) << i;
}

}  // namespace
}  // namespace tarnvik
