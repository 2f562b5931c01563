#include "programming/channel_schedules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "programming/text_macros.h"
#include "programming/transmit_file.h"
#include "programming_fixture.h"

namespace tarnvik {
namespace {

using testkit::ProgrammingRig;

// Records the "$" entries handed over; a hook lets a command act on the station.
class RecordingInterpreter : public CommandInterpreter {
 public:
  bool RunEntryCommand(const QByteArray& line) override {
    lines.push_back(line);
    if (onCommand) onCommand(line);
    return true;
  }
  std::vector<QByteArray> lines;
  std::function<void(const QByteArray&)> onCommand;
};

struct SchedulesRig : ProgrammingRig {
  SchedulesRig() {
    // Differs from the generators' own settings, so the pushed mode is recognisable.
    AttachRun(MODE_QPSK);
    model.SetMasterEnabled(true);
    // Files go out behind the channel's header; an empty one adds no text.
    for (int c = 0; c < kChannelCount; ++c) WriteFile(QString("Channel-%1/header.txt").arg(c + 1), "");
  }
  void WriteSchedule(int c, const QByteArray& bytes) {
    WriteFile(QString("Channel-%1/schedule.lst").arg(c + 1), bytes);
  }
  // The printable characters of what is queued (the line ends of the framing left
  // out), taken out of the queue.
  std::string TakeText(int c) { return Text(Take(c)); }
  static std::string Text(const std::vector<int>& entries) {
    std::string text;
    for (int e : entries)
      if (IsCharacter(e) && e >= ' ') text += static_cast<char>(e);
    return text;
  }

  // Members are built in this order and the later ones are handed earlier ones, so moving a line
  // up would pass on something not yet constructed.
  RecordingInterpreter interpreter;
  TextMacros macros{clock};
  TransmitFile transmit{context, macros, interpreter};
  ChannelSchedules schedules{context, transmit};
};

// What a tick queues first on a channel it visits; an entry's text follows it. An empty queue
// instead means that the channel was passed over.
const std::vector<int> kTickStart = {MODE_QPSK, CODE_IDLE, CODE_ON};

// Clamps n to the size, so a queue that is too short fails the comparison instead of giving an
// iterator past the end.
std::vector<int> Head(const std::vector<int>& entries, std::size_t n) {
  return {entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(std::min(n, entries.size()))};
}

TEST(ScheduleLoad, KeepsFileNamesAndCommandsCutAtTheirNote) {
  SchedulesRig rig;
  struct Line {
    const char* text;
    const char* entry;  // null: skipped
  };
  const Line lines[] = {
      {"NEWS.txt", "NEWS.txt"},
      {"a.TxT\r", "a.TxT"},
      {"$START=2", "$START=2"},
      {"file.txt\tnote", "file.txt"},
      {"readme.doc", nullptr},
      {"", nullptr},
      {" $START=2", nullptr},
  };
  QByteArray file;
  QStringList expected;
  for (const Line& l : lines) {
    file += QByteArray(l.text) + "\n";
    if (l.entry) expected << l.entry;
  }
  rig.WriteSchedule(4, file);
  ChannelProgram& combo = rig.programs[4];
  combo.Append("old.txt");
  combo.SetNext("old.txt");

  EXPECT_FALSE(rig.schedules.LoadSchedule(4));
  EXPECT_EQ(combo.Entries(), expected);
  EXPECT_EQ(combo.Next(), "");
}

TEST(ScheduleLoad, MissingFileLeavesTheComboEmpty) {
  SchedulesRig rig;
  rig.WriteSchedule(1, "elsewhere.txt\n");
  ChannelProgram& combo = rig.programs[0];
  combo.Append("old.txt");
  combo.SetNext("old.txt");

  EXPECT_TRUE(rig.schedules.LoadSchedule(0));
  EXPECT_EQ(combo.Entries().size(), 0);
  EXPECT_EQ(combo.Next(), "");
}

// A line over 255 bytes is left out whole, with a log line naming it: the tail of a long
// note must not run as an entry. A byte-order mark is no part of the first entry.
TEST(ScheduleLoad, ALongLineIsLeftOutWholeAndAByteOrderMarkIsNoPartOfTheFirstEntry) {
  SchedulesRig rig;
  const QByteArray fits = QByteArray(251, 'a') + ".txt";  // 255 characters
  const QByteArray note = "NEWS.TXT\t" + QByteArray(300, ' ') + "$Stop=1";
  rig.WriteSchedule(0, "\xEF\xBB\xBF" "first.txt\n" + fits + "\r\n" + note + "\nnext.txt\n" + fits + "b\n");

  EXPECT_FALSE(rig.schedules.LoadSchedule(0));
  EXPECT_EQ(rig.programs[0].Entries(), QStringList({"first.txt", QString::fromLatin1(fits), "next.txt"}));
  EXPECT_EQ(rig.LogLines(), (QStringList{"*Err Channel-1/schedule.lst line 3: longer than 255 bytes - skipped",
                                         "*Err Channel-1/schedule.lst line 5: longer than 255 bytes - skipped"}));
}

TEST(ScheduleEntries, NextEntryAdvancesOnlyWhileTheChannelIsOn) {
  struct Case {
    int status;
    QStringList items;
    const char* current;
    QStringList itemsAfter;
    const char* currentAfter;
  };
  const Case cases[] = {
      {STATUS_OFF, {"a.txt", "b.txt"}, "", {"a.txt", "b.txt"}, ""},
      {STATUS_ON, {"a.txt", "b.txt"}, "", {"b.txt"}, "a.txt"},
      {STATUS_FILE, {"b.txt"}, "a.txt", {}, "b.txt"},
      {STATUS_ON, {}, "b.txt", {}, "b.txt"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.currentAfter);
    SchedulesRig rig;
    ChannelProgram& combo = rig.programs[9];
    for (const QString& item : k.items) combo.Append(item);
    combo.SetNext(k.current);
    rig.generators[9]->SetStatus(k.status);
    rig.schedules.NextEntry(9);
    EXPECT_EQ(combo.Entries(), k.itemsAfter);
    EXPECT_EQ(combo.Next(), k.currentAfter);

    rig.schedules.ClearSchedule(9);
    EXPECT_EQ(combo.Entries().size(), 0);
    EXPECT_EQ(combo.Next(), "");
    EXPECT_EQ(rig.generators[9]->Status(), STATUS_OFF);
  }
}

TEST(ScheduleTick, FirstEntryGoesOutOnTheSecondTick) {
  SchedulesRig rig;
  rig.WriteFile("Channel-1/news.txt", "Hi");
  rig.WriteSchedule(0, "news.txt\n");
  rig.generators[0]->Push('x');  // stale: StartChannel clears the queue
  rig.model.SetTxOn(0, true);
  rig.schedules.StartChannel(0);
  EXPECT_EQ(rig.Take(0), std::vector<int>{CODE_ON});

  rig.schedules.ScheduleTick();
  EXPECT_EQ(rig.Take(0), kTickStart);
  EXPECT_EQ(rig.programs[0].Next(), "news.txt");
  EXPECT_EQ(rig.programs[0].Entries().size(), 0);
  EXPECT_TRUE(rig.LogLines().isEmpty());

  rig.schedules.ScheduleTick();
  const std::vector<int> second = rig.Take(0);
  EXPECT_EQ(Head(second, 3), kTickStart);
  EXPECT_EQ(SchedulesRig::Text(second), "Hi");
  ASSERT_EQ(rig.LogLines().size(), 1);
  EXPECT_TRUE(rig.LogLines()[0].endsWith("/news.txt")) << rig.LogLines()[0].toStdString();
}

TEST(ScheduleTick, LastEntryIsSentAgainWheneverTheChannelIsFree) {
  SchedulesRig rig;
  rig.WriteFile("Channel-2/a.txt", "A");
  rig.WriteFile("Channel-2/b.txt", "B");
  rig.WriteSchedule(1, "a.txt\nb.txt\n");
  rig.model.SetTxOn(1, true);
  rig.schedules.StartChannel(1);
  rig.Take(1);

  const std::string sent[] = {"", "A", "B", "B", "B"};
  for (const std::string& text : sent) {
    rig.schedules.ScheduleTick();
    EXPECT_EQ(rig.TakeText(1), text);  // taking it runs CODE_UNLOCK: the channel is free
  }
  EXPECT_EQ(rig.programs[1].Next(), "b.txt");

  // Not free: the tick passes the channel over.
  rig.schedules.ScheduleTick();
  rig.schedules.ScheduleTick();
  EXPECT_EQ(rig.TakeText(1), "B");
}

// A schedule entry whose file cannot be read once sent the header every tick with no
// file behind it, and logged the failure every 1.5 s. Now it puts nothing on the air:
// each failure is told once, a schedule none of whose entries can be sent says so once
// and leaves the channel idle, and the file is sent as soon as it is there.
TEST(ScheduleTick, EntriesThatCannotBeSentPutNothingOnTheAirAndAreToldOnce) {
  SchedulesRig rig;
  rig.WriteSchedule(0, "nope1.txt\nnope2.txt\n");
  rig.model.SetTxOn(0, true);
  rig.schedules.StartChannel(0);
  rig.Take(0);
  rig.schedules.ScheduleTick();  // the first entry becomes the next one
  EXPECT_EQ(rig.Take(0), kTickStart);
  for (int tick = 0; tick < 6; ++tick) {
    rig.schedules.ScheduleTick();
    EXPECT_TRUE(rig.Take(0).empty()) << tick;
  }
  EXPECT_EQ(rig.LogLines(),
            (QStringList{"*Err TXFileWindowInput - Channel-1/nope1.txt: no such file - nothing sent",
                         "*Err TXFileWindowInput - Channel-1/nope2.txt: no such file - nothing sent",
                         "Channel 1: no entry of its schedule can be sent - it stays idle until the schedule is "
                         "reloaded or the file is there"}));
  rig.WriteFile("Channel-1/nope2.txt", "here now");
  rig.schedules.ScheduleTick();
  EXPECT_EQ(rig.TakeText(0), "here now");
  EXPECT_EQ(rig.LogLines().last(), "Channel-1/nope2.txt");
  // Reloaded, the schedule's failures are new again.
  rig.schedules.LoadSchedule(0);
  rig.schedules.ScheduleTick();
  rig.schedules.ScheduleTick();
  EXPECT_EQ(rig.LogLines().filter("nope1.txt: no such file").size(), 2);
}

TEST(ScheduleTick, EmptyScheduleKeepsTheChannelOnWithNothingToSend) {
  SchedulesRig rig;
  rig.WriteSchedule(3, "");
  rig.model.SetTxOn(3, true);
  rig.schedules.StartChannel(3);
  EXPECT_TRUE(rig.model.TxOn(3));
  EXPECT_EQ(rig.Take(3), std::vector<int>{CODE_ON});
  for (int tick = 0; tick < 3; ++tick) {
    rig.schedules.ScheduleTick();
    EXPECT_EQ(rig.Take(3), kTickStart);
    EXPECT_EQ(rig.programs[3].Next(), "");
  }
}

TEST(ScheduleTick, RearmsItsTimerAndPassesOverBusyChannels) {
  SchedulesRig rig;
  std::vector<int> fired;
  QObject::connect(&rig.clock, &StationClock::timeout, [&](int id) { fired.push_back(id); });
  rig.clock.SetTimer(ChannelSchedules::kScheduleTimer, 500);
  rig.clock.Advance(400);
  for (int c : {0, 1, 3}) rig.model.SetTxOn(c, true);
  rig.generators[1]->SetLock(LOCK_BUSY);
  rig.generators[3]->SetLock(LOCK_FREE);

  rig.schedules.ScheduleTick();
  EXPECT_EQ(rig.Take(0), kTickStart);
  EXPECT_EQ(rig.Take(1), std::vector<int>{});
  EXPECT_EQ(rig.Take(2), std::vector<int>{});
  EXPECT_EQ(rig.Take(3), kTickStart);

  rig.clock.Advance(1499);
  EXPECT_TRUE(fired.empty());
  rig.clock.Advance(1);
  EXPECT_EQ(fired, std::vector<int>{ChannelSchedules::kScheduleTimer});
  rig.clock.Advance(1500);
  EXPECT_EQ(fired.size(), 2u);
}

// Between a remote user's sign-off and its off, a box still ticked (a file ahead of it
// switched the channel on) and a free lock (that file's unlock) start nothing behind it.
TEST(ScheduleTick, PassesOverAChannelSigningOff) {
  SchedulesRig rig;
  rig.programs[2].SetNext("NEWS.TXT");
  rig.WriteFile("Channel-3/NEWS.TXT", "news");
  rig.model.SetTxOn(2, true);
  ASSERT_TRUE(rig.channels[2].SignOffRemoteUser());
  rig.generators[2]->SetLock(LOCK_FREE);
  const std::size_t queued = rig.generators[2]->Queued();
  for (int tick = 0; tick < 3; ++tick) rig.schedules.ScheduleTick();
  EXPECT_EQ(rig.generators[2]->Queued(), queued);

  rig.Take(2);  // the engine takes the sign-off's off
  rig.channels[2].SwitchedOff();
  rig.schedules.ScheduleTick();
  EXPECT_EQ(rig.TakeText(2), "news") << "once signed off, the channel is the operator's again";
}

TEST(ScheduleTick, CommandThatStopsTheEngineSparesTheLaterChannels) {
  SchedulesRig rig;
  rig.interpreter.onCommand = [&](const QByteArray&) { rig.SetRunning(false); };
  rig.generators[0]->SetStatus(STATUS_ON);
  rig.programs[0].SetNext("$KILL");
  for (int c : {0, 1}) rig.model.SetTxOn(c, true);

  rig.schedules.ScheduleTick();
  EXPECT_EQ(rig.interpreter.lines, std::vector<QByteArray>{"$KILL"});
  EXPECT_EQ(Head(rig.Take(0), 3), kTickStart);
  EXPECT_EQ(rig.Take(1), std::vector<int>{});
}

TEST(ChannelControl, StartWithoutScheduleTurnsOffUnlessARemoteUserHasIt) {
  for (bool connected : {false, true}) {
    SCOPED_TRACE(connected);
    SchedulesRig rig;
    rig.remote.connected[5] = connected;
    rig.generators[5]->Push('x');
    rig.model.SetTxOn(5, true);
    rig.schedules.StartChannel(5);
    EXPECT_EQ(rig.model.TxOn(5), connected);
    EXPECT_EQ(rig.Take(5), (connected ? std::vector<int>{} : std::vector<int>{CODE_OFF, CODE_CARRIER_OFF}));
    EXPECT_TRUE(rig.remote.closed.empty());
    EXPECT_EQ(rig.LogLines(), QStringList{connected ? "Channel 6 has no schedule.lst: left on for its remote user"
                                                    : "Channel 6 has no schedule.lst: switched off"});
  }
}

TEST(ChannelControl, StartWithEnableClearedLoadsNothing) {
  SchedulesRig rig;
  rig.WriteSchedule(0, "news.txt\n");
  rig.model.SetMasterEnabled(false);
  rig.generators[0]->Push('x');
  rig.model.SetTxOn(0, true);
  rig.schedules.StartChannel(0);
  EXPECT_TRUE(rig.model.TxOn(0));
  EXPECT_EQ(rig.programs[0].Entries().size(), 0);
  EXPECT_EQ(rig.Take(0), std::vector<int>{});
}

TEST(ChannelControl, WithoutEngineTheOperatorIsToldAndTheBoxCleared) {
  const std::function<void(ChannelSchedules&)> actions[] = {
      [](ChannelSchedules& s) { s.StartChannel(2); },
      [](ChannelSchedules& s) { s.SwitchByHand(2, true); },
  };
  for (const auto& act : actions) {
    SchedulesRig rig;
    rig.WriteSchedule(2, "news.txt\n");
    rig.SetRunning(false);
    rig.model.SetTxOn(2, true);
    act(rig.schedules);
    EXPECT_EQ(rig.boxes, QStringList{ChannelSchedules::kNotRunningText});
    EXPECT_FALSE(rig.model.TxOn(2));
    EXPECT_EQ(rig.programs[2].Entries().size(), 0);
    EXPECT_EQ(rig.generators[2]->Status(), STATUS_OFF);
    EXPECT_EQ(rig.Take(2), std::vector<int>{});
  }
}

TEST(ChannelControl, CheckingTxOnIdlesWithoutLoadingTheSchedule) {
  SchedulesRig rig;
  rig.WriteSchedule(7, "news.txt\n");
  rig.schedules.SwitchByHand(7, true);
  EXPECT_EQ(rig.generators[7]->Status(), STATUS_ON);
  EXPECT_EQ(rig.Take(7), (std::vector<int>{MODE_QPSK, CODE_IDLE, CODE_IDLE, CODE_ON}));
  EXPECT_EQ(rig.programs[7].Entries().size(), 0);
  EXPECT_TRUE(rig.boxes.isEmpty());
}

TEST(ChannelControl, ClearingTxOnSilencesAndTerminatesTheUser) {
  struct Case {
    bool connected;
    QByteArray peer;
    const char* logLine;
  };
  const Case cases[] = {
      {false, "", "Op terminate [] on channel 3"},
      {true, "10.0.0.7", "Op terminate [10.0.0.7] on channel 3"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.logLine);
    SchedulesRig rig;
    rig.remote.connected[2] = k.connected;
    rig.remote.peer[2] = k.peer;
    SignalChannel& generator = *rig.generators[2];
    generator.SetMode(MODE_BPSK);
    generator.Push('a');
    rig.generators[2]->SetStatus(STATUS_FILE);
    ChannelProgram& combo = rig.programs[2];
    combo.Append("b.txt");
    combo.SetNext("a.txt");

    rig.schedules.SwitchByHand(2, false);
    EXPECT_EQ(generator.Mode(), MODE_SILENT);
    EXPECT_EQ(rig.generators[2]->Status(), STATUS_OFF);
    EXPECT_EQ(combo.Entries().size(), 0);
    EXPECT_EQ(combo.Next(), "");
    EXPECT_EQ(rig.remote.closed, k.connected ? std::vector<int>{2} : std::vector<int>{});
    EXPECT_EQ(rig.LogLines(), QStringList{k.logLine});
    EXPECT_EQ(rig.Take(2), (std::vector<int>{CODE_OFF, CODE_NOP, CODE_CARRIER_OFF}));
  }
}

// A file cut short by a restart or by switching the channel off and on takes its
// unlock with it; the lock it held must not keep the schedule from the channel.
TEST(ChannelControl, FileCutShortLeavesTheChannelFreeForItsSchedule) {
  const std::function<void(SchedulesRig&)> cuts[] = {
      [](SchedulesRig& r) { r.schedules.StartChannel(0); },
      [](SchedulesRig& r) {
        r.schedules.SwitchByHand(0, false);
        r.schedules.SwitchByHand(0, true);
      },
  };
  for (const auto& cut : cuts) {
    SchedulesRig rig;
    rig.WriteFile("Channel-1/news.txt", "Hi");
    rig.WriteSchedule(0, "news.txt\n");
    rig.model.SetTxOn(0, true);
    rig.schedules.StartChannel(0);
    rig.Take(0);
    rig.generators[0]->SetStatus(STATUS_ON);
    rig.schedules.ScheduleTick();
    rig.schedules.ScheduleTick();  // the file is queued, the channel busy with it
    ASSERT_EQ(rig.generators[0]->Lock(), LOCK_BUSY);

    cut(rig);
    rig.Take(0);  // the engine honours the clear: the file's unlock is gone with it
    rig.generators[0]->SetStatus(STATUS_ON);
    rig.schedules.ScheduleTick();
    EXPECT_EQ(Head(rig.Take(0), 3), kTickStart) << "the tick visits the channel again";
  }
}

}  // namespace
}  // namespace tarnvik
