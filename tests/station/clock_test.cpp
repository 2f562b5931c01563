#include "station/station_clock.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>
#include <utility>
#include <vector>

namespace tarnvik {
namespace {

using Firing = std::pair<qint64, int>;  // ms after the start, timer id

const QDateTime kStart(QDate(2023, 6, 14), QTime(10, 0, 0));

// Shows the calendar date and time of the local zone.
bool ReadsLocal(const QDateTime& t) {
  const QDateTime local = t.toLocalTime();
  return t.date() == local.date() && t.time() == local.time();
}

// Records every firing with the moment the handler sees, and lets a test react.
struct Recorder {
  explicit Recorder(DrivenClock& c) : clock(c) {
    QObject::connect(&clock, &StationClock::timeout, &clock, [this](int id) {
      firings.emplace_back(kStart.msecsTo(clock.Now()), id);
      if (react) react(id);
    });
  }
  DrivenClock& clock;
  std::vector<Firing> firings;
  std::function<void(int)> react;
};

class DrivenClockSteps : public testing::TestWithParam<std::vector<qint64>> {};

TEST_P(DrivenClockSteps, TimersFireAtTheirMomentsInTimeOrderAndTiesByLowerId) {
  DrivenClock clock(kStart);
  Recorder rec(clock);
  // Armed in the order opposite to their ids, so a tie shows the order is by id.
  clock.SetTimer(9, 300);
  clock.SetTimer(4, 500);
  for (qint64 step : GetParam()) clock.Advance(step);
  const std::vector<Firing> expected = {
      {300, 9},  {500, 4},  {600, 9},  {900, 9},  {1000, 4}, {1200, 9}, {1500, 4}, {1500, 9},
      {1800, 9}, {2000, 4}, {2100, 9}, {2400, 9}, {2500, 4}, {2700, 9}, {3000, 4}, {3000, 9}};
  EXPECT_EQ(rec.firings, expected);
  EXPECT_EQ(clock.Now(), kStart.addMSecs(3000));
}

INSTANTIATE_TEST_SUITE_P(Steps, DrivenClockSteps,
                         testing::Values(std::vector<qint64>{3000},
                                         std::vector<qint64>{1, 299, 1, 1199, 1500},
                                         std::vector<qint64>(12, 250),
                                         std::vector<qint64>{1499, 1, 0, -5, 1500}));

TEST(DrivenClock, AHandlerThatKillsAndReArmsItselfIsDueAPeriodAfterTheReArm) {
  DrivenClock clock(kStart);
  Recorder rec(clock);
  clock.SetTimer(5, 1000);
  rec.react = [&](int id) {
    clock.KillTimer(id);
    clock.Advance(0);  // some work that takes no time
    clock.SetTimer(id, 1500);
  };
  clock.Advance(5000);
  EXPECT_EQ(rec.firings, (std::vector<Firing>{{1000, 5}, {2500, 5}, {4000, 5}}));
}

TEST(DrivenClock, ReArmingAnotherTimerRestartsItsPeriodFromThatMoment) {
  DrivenClock clock(kStart);
  Recorder rec(clock);
  clock.SetTimer(2, 300);
  clock.SetTimer(1, 100);
  rec.react = [&](int id) {
    if (id != 1) return;
    clock.KillTimer(1);
    clock.SetTimer(2, 300);
  };
  clock.Advance(1000);
  // Re-armed from outside Advance as well.
  clock.SetTimer(3, 1000);
  clock.Advance(600);
  clock.KillTimer(2);
  clock.SetTimer(3, 1000);
  clock.Advance(1500);
  EXPECT_EQ(rec.firings,
            (std::vector<Firing>{{100, 1}, {400, 2}, {700, 2}, {1000, 2}, {1300, 2}, {1600, 2},
                                 {2600, 3}}));
}

TEST(DrivenClock, AKilledTimerDoesNotFireAgainEvenWhenDueAtTheSameMoment) {
  DrivenClock clock(kStart);
  Recorder rec(clock);
  clock.SetTimer(1, 200);
  clock.SetTimer(2, 200);
  rec.react = [&](int id) {
    if (id != 1) return;
    const qint64 at = kStart.msecsTo(clock.Now());
    if (at == 400) clock.KillTimer(2);  // 2 is due now too, after 1
    if (at == 800) clock.KillTimer(1);
  };
  clock.Advance(1000);
  clock.Advance(1000);
  EXPECT_EQ(rec.firings,
            (std::vector<Firing>{{200, 1}, {200, 2}, {400, 1}, {600, 1}, {800, 1}}));
}

TEST(DrivenClock, APeriodOfZeroOrLessKillsTheTimer) {
  for (int period : {0, -1, -1000}) {
    SCOPED_TRACE(period);
    DrivenClock clock(kStart);
    Recorder rec(clock);
    clock.SetTimer(1, 100);
    clock.SetTimer(1, period);
    clock.SetTimer(2, period);
    clock.Advance(1000);
    EXPECT_TRUE(rec.firings.empty());
    EXPECT_EQ(clock.Now(), kStart.addMSecs(1000));
  }
}

TEST(DrivenClock, AdvanceFromAHandlerLengthensTheRunningAdvance) {
  DrivenClock clock(kStart);
  Recorder rec(clock);
  clock.SetTimer(1, 100);
  std::vector<qint64> seenAfter;
  rec.react = [&](int) {
    if (!seenAfter.empty()) return;
    clock.Advance(250);
    seenAfter.push_back(kStart.msecsTo(clock.Now()));
  };
  clock.Advance(200);
  EXPECT_EQ(seenAfter, std::vector<qint64>{100});
  EXPECT_EQ(rec.firings, (std::vector<Firing>{{100, 1}, {200, 1}, {300, 1}, {400, 1}}));
  EXPECT_EQ(clock.Now(), kStart.addMSecs(450));
}

TEST(DrivenClock, NowIsLocalTimeWhateverTheStartWasGivenIn) {
  const QDateTime utc(QDate(2023, 1, 2), QTime(3, 4, 5), Qt::UTC);
  DrivenClock clock(utc);
  EXPECT_TRUE(ReadsLocal(clock.Now()));
  EXPECT_EQ(clock.Now(), utc);
}

TEST(RealClock, ATimerFiresUntilKilledAndCanBeArmedAgain) {
  RealClock clock;
  QSignalSpy spy(&clock, &StationClock::timeout);
  clock.SetTimer(7, 20);
  ASSERT_TRUE(spy.wait(10000));
  EXPECT_EQ(spy.takeFirst().at(0).toInt(), 7);
  clock.KillTimer(7);
  spy.clear();
  EXPECT_FALSE(spy.wait(200));

  clock.SetTimer(7, 20);
  ASSERT_TRUE(spy.wait(10000));
  EXPECT_EQ(spy.takeFirst().at(0).toInt(), 7);
  clock.SetTimer(7, 0);
  spy.clear();
  EXPECT_FALSE(spy.wait(200));
}

TEST(RealClock, NowIsTheSystemsLocalTime) {
  RealClock clock;
  const QDateTime now = clock.Now();
  EXPECT_TRUE(ReadsLocal(now));
  EXPECT_LT(qAbs(now.msecsTo(QDateTime::currentDateTime())), 60000);
}

}  // namespace
}  // namespace tarnvik
