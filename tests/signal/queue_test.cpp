/*
 * Tests the entry queue of a channel: its capacity, order, clearing, resident memory and notices,
 * with the producer and the consumer on one thread or on two. Most tests push entries into a
 * SignalChannel that generates nothing and take them out with Pop, playing the engine's part
 * themselves. Pop does more than read the ring: taking an off makes a carrier-off follow what was
 * queued by then, and draining below the mark tells the low-water notice. The threaded tests join
 * the other thread before they read plain variables it wrote.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <thread>

#include "signal/channel_queue.h"
#include "signal/signal_channel.h"

namespace tarnvik {
namespace {

constexpr int kFull = static_cast<int>(ChannelQueue::kCapacity);  // 165534

// Counts the low-water notices, as the engine would post them.
class LowWater : public ChannelEvents {
 public:
  void TxOnChanged(int, bool) noexcept override {}
  void StatusChanged(int, int) noexcept override {}
  void CharacterSent(int, std::uint8_t, std::uint64_t) noexcept override {}
  void QueueLow(int channel) noexcept override {
    ++notices;
    last = channel;
  }
  std::atomic<int> notices{0};
  // Stays -1 until a notice has come, so it cannot be mistaken for a channel number.
  int last = -1;
};

std::unique_ptr<SignalChannel> NewChannel(ChannelEvents* events = nullptr) {
  auto gen = std::make_unique<SignalChannel>(events);
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot stand
  // in a function that returns one.
  EXPECT_TRUE(gen->Init(8000, 1000.0, MODE_SILENT));
  return gen;
}

long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  // The file counts in pages and its second number is the resident part. If it cannot be read,
  // both stay 0 and so does the result.
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// A station's memory must be flat after its start: the rings are resident at once,
// not page by page as text first reaches them over hours.
TEST(ChannelQueue, TheWholeRingIsResidentOnceAllocated) {
  constexpr int kRings = 4;
  // The queue objects are made before the first measurement, so that the growth counts what
  // Allocate does.
  std::vector<ChannelQueue> rings(kRings);
  const long before = ResidentBytes();
  for (ChannelQueue& q : rings) ASSERT_TRUE(q.Allocate());
  const long grown = ResidentBytes() - before;
  const auto ringBytes = static_cast<long>(ChannelQueue::kRingSlots * sizeof(std::int32_t));
  // A tenth is allowed for other changes in the process: four rings must add at least 3.6 rings of
  // resident memory.
  EXPECT_GE(grown, kRings * ringBytes * 9 / 10) << "grew by " << grown << " bytes";
}

TEST(ChannelQueue, HoldsOneLessThanItsSlotsAndRefusesMoreUntilAPop) {
  auto gen = NewChannel();
  EXPECT_EQ(gen->Room(), static_cast<std::size_t>(kFull));
  // The low byte of the index is pushed, so the oldest entry is 0, which the consumer below
  // expects to pop first.
  for (int i = 0; i < kFull; ++i) ASSERT_TRUE(gen->Push(i & 0xFF)) << i;
  EXPECT_EQ(gen->Queued(), static_cast<std::size_t>(kFull));
  EXPECT_EQ(gen->Room(), 0u);
  EXPECT_FALSE(gen->Push('Y')) << "a full ring takes nothing; the producer never waits";

  // The pop comes from another thread, as it does with an engine; joining it first makes the room
  // it freed certain to be seen here.
  std::thread consumer([&] {
    int entry = -1;
    EXPECT_TRUE(gen->Pop(entry));
    EXPECT_EQ(entry, 0);
  });
  consumer.join();
  EXPECT_EQ(gen->Room(), 1u);
  EXPECT_TRUE(gen->Push('Z'));
  EXPECT_EQ(gen->Queued(), static_cast<std::size_t>(kFull));

  int entry = 0, last = -1;
  std::size_t count = 0;
  while (gen->Pop(entry)) {
    last = entry;
    ++count;
  }
  EXPECT_EQ(count, static_cast<std::size_t>(kFull));
  EXPECT_EQ(last, 'Z');
}

TEST(ChannelQueue, WrapsAroundInOrderWithALiveConsumer) {
  auto gen = NewChannel();
  // Goes round the ring three times and stops 17 entries further on, so the order is checked
  // across the wrap more than once.
  const int total = 3 * static_cast<int>(ChannelQueue::kRingSlots) + 17;
  std::atomic<bool> ok{true};
  std::thread consumer([&] {
    int expected = 0, entry = 0;
    while (expected < total) {
      if (!gen->Pop(entry)) {
        std::this_thread::yield();
        continue;
      }
      // A wrong entry is only noted and the loop goes on: a consumer that stopped would leave the
      // producer retrying on a full ring for ever.
      if (entry != 1000 + expected) ok = false;
      ++expected;
    }
  });
  // beyond 255: no effect on Pop; a full ring is retried as the channel layer's feeder would
  for (int i = 0; i < total; ++i) {
    while (!gen->Push(1000 + i)) std::this_thread::yield();
  }
  consumer.join();
  EXPECT_TRUE(ok.load());
  EXPECT_EQ(gen->Queued(), 0u);
}

TEST(ChannelQueue, ClearRacingAConsumerNeverReordersOrLosesLaterEntries) {
  auto gen = NewChannel();
  constexpr int kRounds = 200;
  constexpr int kBurst = 500;
  std::atomic<bool> done{false};
  std::atomic<bool> ordered{true};
  std::vector<int> tail;
  std::thread consumer([&] {
    int previous = -1, entry = 0;
    for (;;) {
      // Read before Pop, not after it fails: an empty ring proves the end only if the producer had
      // already finished. Read afterwards, entries pushed between the two would be left behind.
      const bool finished = done.load();
      if (gen->Pop(entry)) {
        // Values only rise, so gaps are allowed, as Clear drops entries, but a repeated or older
        // one is not.
        if (entry <= previous) ordered = false;
        previous = entry;
        // The bursts use 1000 to 100999, so 101000 and above are the entries pushed after the last
        // Clear.
        if (entry >= 1000 + kRounds * kBurst) tail.push_back(entry);
      } else if (finished) {
        break;
      } else {
        std::this_thread::yield();
      }
    }
  });
  int value = 1000;
  for (int round = 0; round < kRounds; ++round) {
    // The result of Push can be ignored: all rounds and the tail make 100100 entries, fewer than
    // the ring holds even if nothing were taken out.
    for (int i = 0; i < kBurst; ++i) gen->Push(value++);
    gen->Clear();
  }
  for (int i = 0; i < 100; ++i) gen->Push(value++);  // after the last Clear: must all arrive
  done = true;
  consumer.join();
  EXPECT_TRUE(ordered.load());
  ASSERT_EQ(tail.size(), 100u);
  EXPECT_EQ(tail.front(), 1000 + kRounds * kBurst);
  EXPECT_EQ(tail.back(), value - 1);
}

TEST(ChannelQueue, ClearDiscardsWhatWasQueuedAndKeepsWhatFollows) {
  auto gen = NewChannel();
  gen->Push('a');
  gen->Push('b');
  gen->Clear();
  gen->Push('c');
  int entry = 0;
  ASSERT_TRUE(gen->Pop(entry));
  EXPECT_EQ(entry, 'c');
  EXPECT_FALSE(gen->Pop(entry));
}

std::vector<int> DrainAll(SignalChannel& gen) {
  std::vector<int> out;
  int e = 0;
  while (gen.Pop(e)) out.push_back(e);
  return out;
}

TEST(ChannelQueue, CarrierOffFollowsEverythingQueuedBeforeTheOff) {
  auto gen = NewChannel();
  for (int e : std::initializer_list<int>{'a', CODE_OFF, 'b', 'c'}) gen->Push(e);
  int entry = 0;
  gen->Pop(entry);
  gen->Pop(entry);
  ASSERT_EQ(entry, CODE_OFF);
  gen->Push('d');  // pushed after the off was taken: comes after the carrier-off
  // The carrier-off was never pushed; it comes out of Pop behind 'b' and 'c', which were queued
  // when the off was taken, and ahead of the later 'd'.
  EXPECT_EQ(DrainAll(*gen), (std::vector<int>{'b', 'c', CODE_CARRIER_OFF, 'd'}));
}

TEST(ChannelQueue, CarrierOffOnAFullRingNeverWaits) {
  auto gen = NewChannel();
  gen->Push(CODE_OFF);
  gen->Push(CODE_OFF);
  // Two offs and 165532 times 'x' fill the ring exactly.
  for (int i = 2; i < kFull; ++i) gen->Push('x');
  int entry = 0;
  gen->Pop(entry);  // the engine takes an off with the ring all but full
  ASSERT_TRUE(gen->Push('y'));  // and the ring is full again
  gen->Pop(entry);
  ASSERT_TRUE(gen->Push('z'));
  const auto rest = DrainAll(*gen);
  // The ring holds 165532 times 'x', then 'y' and 'z', which is kFull; the two carrier-offs come
  // on top, so they take no slot that the producer could have filled.
  ASSERT_EQ(rest.size(), static_cast<std::size_t>(kFull) + 2);
  // Each carrier-off lands behind what was queued when its off was taken.
  EXPECT_EQ(rest[kFull - 3], 'x');
  EXPECT_EQ(rest[kFull - 2], CODE_CARRIER_OFF);
  EXPECT_EQ(rest[kFull - 1], 'y');
  EXPECT_EQ(rest[kFull], CODE_CARRIER_OFF);
  EXPECT_EQ(rest[kFull + 1], 'z');
}

TEST(ChannelQueue, ClearAlsoDropsAPendingCarrierOff) {
  auto gen = NewChannel();
  gen->Push(CODE_OFF);
  gen->Push('a');
  int entry = 0;
  gen->Pop(entry);
  // The off has been taken but 'a' is still ahead of its carrier-off, so Clear has to forget both
  // the entry and the carrier-off that is owed.
  gen->Clear();
  gen->Push('b');
  EXPECT_EQ(DrainAll(*gen), (std::vector<int>{'b'}));
}

// The low-water notice: asked for once, given once, when the engine has drained the ring
// below the mark; never without being asked.
TEST(ChannelQueue, ALowWaterNoticeComesOnceWhenAskedAndTheRingDrainsBelowTheMark) {
  LowWater events;
  auto gen = NewChannel(&events);
  gen->SetChannel(6, 600);
  const auto mark = static_cast<int>(SignalChannel::kLowWater);
  // Two above the mark: the first pop leaves mark + 1, the second exactly the mark and the third
  // mark - 1, the first count that is below it.
  for (int i = 0; i < mark + 2; ++i) gen->Push('x');
  int entry = 0;
  gen->Pop(entry);
  EXPECT_EQ(events.notices.load(), 0) << "not asked for";
  gen->RequestLowWaterNotice();
  gen->Pop(entry);  // mark entries left: not below
  EXPECT_EQ(events.notices.load(), 0);
  gen->Pop(entry);
  EXPECT_EQ(events.notices.load(), 1);
  EXPECT_EQ(events.last, 6);
  while (gen->Pop(entry)) {
  }
  EXPECT_EQ(events.notices.load(), 1) << "one notice per request";
  // The ring is empty here, already below the mark; the second notice is counted after the next
  // entry has been popped.
  gen->RequestLowWaterNotice();
  gen->Push('y');
  gen->Pop(entry);
  EXPECT_EQ(events.notices.load(), 2);
}

TEST(ChannelQueue, UninitialisedChannelDropsPushes) {
  SignalChannel gen;
  // Without Init there is no ring, so pushes and pops are refused and both counts are 0.
  EXPECT_FALSE(gen.Push('a'));
  EXPECT_EQ(gen.Room(), 0u);
  EXPECT_EQ(gen.Queued(), 0u);
  int entry = 0;
  EXPECT_FALSE(gen.Pop(entry));
}

TEST(ChannelQueue, GeneratorAndProducerRunTogether) {
  // The engine thread generating while the window thread queues text and clears.
  auto gen = NewChannel();
  gen->Update(8000, 1000.0, 0, 0, 1);
  std::atomic<bool> stop{false};
  std::thread engine([&] {
    std::vector<double> block(8192);
    while (!stop.load()) gen->Generate(block.data(), 8192, 0.0008);
  });
  for (int round = 0; round < 50; ++round) {
    gen->Push(round % 2 ? CODE_QPSK : CODE_BPSK);
    gen->Push(CODE_ON);
    // Through unsigned char, so that a character can never become a negative entry.
    for (char c : std::string("CQ CQ DE N0CALL")) gen->Push(static_cast<unsigned char>(c));
    gen->Push(CODE_OFF);
    // Clear comes in rounds 0, 7, 14 and so on, SetMode in rounds 0, 11, 22 and so on, so they
    // meet the running engine both together and apart.
    if (round % 7 == 0) gen->Clear();
    if (round % 11 == 0) gen->SetMode(MODE_SILENT);
    std::this_thread::yield();
  }
  // Must be set before the join, as the engine loop has no other end. No output is compared: the
  // test passes when both threads get through.
  stop = true;
  engine.join();
  SUCCEED();
}

}  // namespace
}  // namespace tarnvik
