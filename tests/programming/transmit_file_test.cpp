#include "programming/transmit_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <vector>

#include "programming_fixture.h"
#include "signal/channel_queue.h"

namespace tarnvik {
namespace {

class RecordingInterpreter : public CommandInterpreter {
 public:
  bool RunEntryCommand(const QByteArray& line) override {
    lines.push_back(line);
    return true;
  }
  std::vector<QByteArray> lines;
};

struct TransmitRig : testkit::ProgrammingRig {
  void SetEntry(int c, const QByteArray& entry) { programs[c].SetNext(QString::fromLatin1(entry)); }
  QByteArray Entry(int c) const { return programs[c].Next().toLatin1(); }

  TextMacros macros{clock};
  RecordingInterpreter interpreter;
  TransmitFile transmit{context, macros, interpreter};
};

// The queue entries expected on a channel.
struct Expected {
  Expected& operator<<(int entry) {
    entries.push_back(entry);
    return *this;
  }
  Expected& operator<<(const QByteArray& text) {
    // The cast through unsigned char keeps bytes above 127 positive: 0xFF becomes 255, not -1
    // where char is signed.
    for (char b : text) entries.push_back(static_cast<unsigned char>(b));
    return *this;
  }
  Expected& Idles() {
    entries.insert(entries.end(), 10, CODE_IDLE);
    return *this;
  }
  std::vector<int> entries;
};

constexpr int CR = 13;
constexpr int LF = 10;

TEST(TransmitFileTest, SendsHeaderWithMacrosThenTheFileAsItIs) {
  TransmitRig rig;
  QByteArray everyByte;
  for (int b = 0; b < 256; ++b) everyByte.append(static_cast<char>(b));
  rig.WriteFile("Channel-6/header.txt", "CQ ^5de ^T\n");
  rig.WriteFile("Channel-6/beacon.txt", "^T" + everyByte);
  rig.SetEntry(5, "beacon.txt");

  rig.transmit.SendNext(5);

  const QByteArray time = ExpandMacro('T', rig.clock.Now().toSecsSinceEpoch());
  EXPECT_TRUE(time.startsWith("14:05")) << time.constData();
  Expected expected;
  expected << CODE_FILE << CR << LF << "CQ " << QByteArray(5, '\a') << "de " << time << "\n";
  expected << CODE_FILE;
  expected.Idles() << CR << LF << "^T" << everyByte;
  expected.Idles() << CODE_UNLOCK << CODE_ON;
  EXPECT_EQ(rig.LogLines(), QStringList{"Channel-6/beacon.txt"});
  EXPECT_EQ(rig.Entry(5), "beacon.txt");
  EXPECT_EQ(rig.generators[5]->Lock(), LOCK_BUSY);
  EXPECT_EQ(rig.Take(5), expected.entries);
  EXPECT_EQ(rig.generators[5]->Lock(), LOCK_FREE);
}

// A missing header.txt once took the entry's place, and the file step then read its own
// error message as a file name. The file goes out without a header, with one warning.
TEST(TransmitFileTest, AMissingHeaderSendsTheFileWithoutOneAndWarnsOnce) {
  TransmitRig rig;
  rig.WriteFile("Channel-1/beacon.txt", "text");
  rig.SetEntry(0, "beacon.txt");

  for (int i = 0; i < 2; ++i) {
    rig.transmit.SendNext(0);
    Expected expected;
    expected << CODE_FILE << CODE_FILE;
    expected.Idles() << CR << LF << "text";
    expected.Idles() << CODE_UNLOCK << CODE_ON;
    EXPECT_EQ(rig.Take(0), expected.entries) << i;
  }
  EXPECT_EQ(rig.Entry(0), "beacon.txt");
  EXPECT_EQ(rig.LogLines(),
            (QStringList{"*Err TXFile DoHeader - Channel-1/header.txt: No such file or directory - files go out "
                         "without a header",
                         "Channel-1/beacon.txt", "Channel-1/beacon.txt"}));
  // Once it is back, a later loss is told again.
  rig.WriteFile("Channel-1/header.txt", "h");
  rig.transmit.SendNext(0);
  rig.Take(0);  // past the file: the channel is free again
  QFile::remove(rig.files.Path("Channel-1/header.txt"));
  rig.transmit.SendNext(0);
  EXPECT_EQ(rig.LogLines().filter("DoHeader").size(), 2);
}

// A file that cannot be sent puts nothing on the air, not even the header: one line says
// which and why, and trying it again says nothing more.
TEST(TransmitFileTest, AnEntryThatCannotBeSentQueuesNothingAndIsToldOnce) {
  struct Case {
    QByteArray entry;
    const char* why;
  };
  const Case cases[] = {
      {"absent.txt", "no such file"},
      {"folder.txt", "a directory"},
      {"../Channel-3/other.txt", "outside the channel's folder"},
      {"/etc/hostname.txt", "outside the channel's folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.constData());
    TransmitRig rig;
    rig.WriteFile("Channel-2/header.txt", "header");
    rig.WriteFile("Channel-3/other.txt", "not channel 2's");
    QDir(rig.files.ChannelFolder(1)).mkdir("folder.txt");
    rig.SetEntry(1, c.entry);

    EXPECT_TRUE(rig.transmit.Unsendable(1));
    rig.transmit.SendNext(1);
    rig.transmit.SendNext(1);

    // Nothing else is to come: the channel stays idle, and says so once as well.
    EXPECT_EQ(rig.LogLines(), (QStringList{"*Err TXFileWindowInput - Channel-2/" + QString::fromLatin1(c.entry) +
                                               ": " + c.why + " - nothing sent",
                                           "Channel 2: no entry of its schedule can be sent - it stays idle until "
                                           "the schedule is reloaded or the file is there"}));
    EXPECT_TRUE(rig.Take(1).empty());
    EXPECT_EQ(rig.generators[1]->Lock(), 0);
    EXPECT_EQ(rig.Entry(1), c.entry);
    EXPECT_EQ(rig.programs[1].FailedEntry(), QString::fromLatin1(c.entry));
    EXPECT_EQ(rig.programs[1].FailureReason(), c.why);
  }
}

TEST(TransmitFileTest, EntriesThatQueueNothing) {
  const QByteArray longCommand = "$" + QByteArray(299, 'x');
  const QByteArray longUsed = longCommand.left(255);
  struct Case {
    QByteArray entry;
    bool locked;
    bool running;
    std::vector<QByteArray> interpreted;
    QStringList log;
  };
  const Case cases[] = {
      {"", false, true, {}, {}},
      {"$- evening net -", false, true, {}, {}},
      {"$KILL", false, true, {"$KILL"}, {"$KILL"}},
      {"$", false, true, {"$"}, {"$"}},
      {longCommand, false, true, {longUsed}, {QString::fromLatin1(longUsed.left(OperatorLog::kMaxText))}},
      {"beacon.txt", true, true, {}, {"TXFile-GLB_locked[3]"}},
      {"beacon.txt", false, false, {}, {}},
      {"$KILL", false, false, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry.left(20).constData());
    TransmitRig rig;
    rig.WriteFile("Channel-3/header.txt", "header");
    rig.WriteFile("Channel-3/beacon.txt", "text");
    rig.SetEntry(2, c.entry);
    if (c.locked) rig.generators[2]->SetLock(LOCK_BUSY);
    rig.SetRunning(c.running);

    rig.transmit.SendNext(2);

    EXPECT_EQ(rig.interpreter.lines, c.interpreted);
    EXPECT_EQ(rig.LogLines(), c.log);
    EXPECT_EQ(rig.Entry(2), c.entry);
    EXPECT_EQ(rig.generators[2]->Lock(), c.locked ? LOCK_BUSY : 0);
    EXPECT_TRUE(rig.Take(2).empty());
  }
}

// A file longer than the channel's ring goes out whole: the rest waits in the channel's
// backlog, in order, and moves on as the engine drains the ring.
TEST(TransmitFileTest, AFileLongerThanTheRingGoesOutWholeThroughTheBacklog) {
  TransmitRig rig;
  const auto ring = static_cast<int>(ChannelQueue::kCapacity);
  QByteArray body;
  for (int i = 0; i < ring + 5000; ++i) body += static_cast<char>('a' + i % 26);
  rig.WriteFile("Channel-1/header.txt", "");
  rig.WriteFile("Channel-1/long.txt", body);
  rig.SetEntry(0, "long.txt");

  rig.transmit.SendNext(0);
  EXPECT_EQ(rig.generators[0]->Lock(), LOCK_BUSY);
  EXPECT_EQ(rig.generators[0]->Queued(), ChannelQueue::kCapacity);
  EXPECT_GT(rig.channels[0].Backlog(), 5000u);

  Expected expected;
  expected << CODE_FILE << CR << LF << CODE_FILE;
  expected.Idles() << CR << LF << body;
  expected.Idles() << CODE_UNLOCK << CODE_ON;
  std::vector<int> sent;
  int entry = 0;
  while (rig.generators[0]->Pop(entry)) {
    sent.push_back(entry);
    if (rig.generators[0]->Queued() < SignalChannel::kLowWater) rig.channels[0].Feed();
  }
  EXPECT_EQ(sent, expected.entries);
  EXPECT_EQ(rig.channels[0].Backlog(), 0u);
  EXPECT_EQ(rig.generators[0]->Lock(), LOCK_FREE);
}

// Beyond what the ring and the backlog hold, a file is refused whole: the channel is not
// locked, nothing of it is queued, and the log names the channel.
TEST(TransmitFileTest, AFileBeyondTheBacklogIsRefusedWhole) {
  TransmitRig rig;
  rig.WriteFile("Channel-3/header.txt", "");
  rig.WriteFile("Channel-3/huge.txt", QByteArray(ChannelQueue::kCapacity + ChannelControl::kBacklogEntries, 'x'));
  rig.SetEntry(2, "huge.txt");

  rig.transmit.SendNext(2);
  EXPECT_EQ(rig.generators[2]->Lock(), 0);
  EXPECT_EQ(rig.generators[2]->Queued(), 0u);
  EXPECT_EQ(rig.channels[2].Backlog(), 0u);
  ASSERT_EQ(rig.LogLines().size(), 2);
  EXPECT_EQ(rig.LogLines()[0], "Channel-3/huge.txt");
  EXPECT_TRUE(rig.LogLines()[1].startsWith("*Err Channel 3 backlog full")) << rig.LogLines()[1].toStdString();
}

// A file is counted as sent once its channel has taken it, and only then: an entry that
// queued nothing counts nothing.
TEST(TransmitFileTest, OnlyAFileTheChannelTookCountsAsSent) {
  const struct {
    const char* name;
    QByteArray entry;
    bool locked;
    std::uint64_t sent;
  } cases[] = {
      {"a file", "beacon.txt", false, 1},
      {"a missing file", "absent.txt", false, 0},
      {"a busy channel", "beacon.txt", true, 0},
      {"a command", "$KILL", false, 0},
      {"a file beyond the backlog", "huge.txt", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransmitRig rig;
    rig.WriteFile("Channel-3/header.txt", "header");
    rig.WriteFile("Channel-3/beacon.txt", "text");
    rig.WriteFile("Channel-3/huge.txt", QByteArray(ChannelQueue::kCapacity + ChannelControl::kBacklogEntries, 'x'));
    rig.SetEntry(2, c.entry);
    if (c.locked) rig.generators[2]->SetLock(LOCK_BUSY);

    rig.transmit.SendNext(2);
    for (int channel = 0; channel < kChannelCount; ++channel)
      EXPECT_EQ(rig.model.Counts().channels[channel].filesSent, channel == 2 ? c.sent : 0u) << channel;
  }
}

}  // namespace
}  // namespace tarnvik
