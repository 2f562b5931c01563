/*
 * Queues a station identification on a generator, pops the queue back and compares it entry by
 * entry with the sequence written out here. Station holds the generator and pushes the entries,
 * Drain empties it, and Expected and Preamble build the sequence to compare with. No audio is
 * rendered; lock, status and mode are read after the drain, when every entry has been taken.
 */
#include <gtest/gtest.h>

#include "signal/modes.h"
#include "signal/signal_channel.h"
#include "signal/station_id.h"

namespace tarnvik {
namespace {

std::vector<int> Drain(SignalChannel& gen) {
  std::vector<int> entries;
  int e = 0;
  while (gen.Pop(e)) entries.push_back(e);
  return entries;
}

// The tail is what differs between modes: Preamble for one that is returned to, CODE_UNLOCK alone
// for one that is not.
std::vector<int> Expected(const std::string& text, std::vector<int> tail) {
  std::vector<int> e = {'\n', '\n'};
  e.insert(e.end(), 32, CODE_CARRIER_ON);
  e.insert(e.end(), {CODE_CARRIER_OFF, CODE_ID, CODE_CW, ' ', ' ', ' '});
  // Through unsigned char, a byte of 128 or more would stay positive as an int entry.
  for (unsigned char c : text) e.push_back(c);
  e.insert(e.end(), tail.begin(), tail.end());
  return e;
}

std::vector<int> Preamble(int mode) {
  std::vector<int> t = {mode, CODE_UNLOCK};
  t.insert(t.end(), 33, CODE_IDLE);
  return t;
}

// A channel of the given home mode that has queued one identification (as the channel
// layer queues it, with the lock busy).
struct Station {
  // Channels count from 0 here and from 1 in the text: the default 2 is sent as Ch3 and sits at
  // 1200 Hz.
  explicit Station(std::string call, int mode = MODE_BPSK, int channel = 2) : callsign(std::move(call)) {
    gen.SetChannel(channel, 100 * channel);
    gen.SetHomeMode(mode);
    gen.Init(8000, 1000.0 + 100 * channel, mode);
    // The lock starts busy so that LOCK_FREE after the drain proves the sequence released it.
    gen.SetLock(LOCK_BUSY);
  }
  void SendStationId() {
    for (int e : StationIdEntries(callsign, gen.Channel(), gen.HomeMode())) gen.Push(e);
  }
  std::string callsign;
  SignalChannel gen;
};

TEST(StationId, QueuesCallSignInMorseBetweenPskPassages) {
  Station s("N0CALL");
  s.SendStationId();
  const std::string text = "\nde N0CALL N0CALL PSK31/Ch3\n";
  const auto entries = Drain(s.gen);
  EXPECT_EQ(entries, Expected(text, Preamble(MODE_BPSK)));
  EXPECT_EQ(s.gen.Lock(), LOCK_FREE);
  EXPECT_EQ(s.gen.Status(), STATUS_ID);
  EXPECT_EQ(s.gen.Mode(), MODE_BPSK);
}

TEST(StationId, QpskOperatorReturnsToQpsk) {
  Station s("DL1ABC", MODE_QPSK, 0);
  s.SendStationId();
  EXPECT_EQ(Drain(s.gen), Expected("\nde DL1ABC DL1ABC PSK31/Ch1\n", Preamble(MODE_QPSK)));
  EXPECT_EQ(s.gen.Mode(), MODE_QPSK);
}

TEST(StationId, CwOperatorStillReleasesTheLock) {
  Station s("G4XYZ", MODE_CW, 15);
  s.SendStationId();
  // No mode code or idles follow the text, as the operator's own mode is already the one the text
  // went out in.
  EXPECT_EQ(Drain(s.gen), Expected("\nde G4XYZ G4XYZ PSK31/Ch16\n", {CODE_UNLOCK}));
  EXPECT_EQ(s.gen.Lock(), LOCK_FREE);
}

TEST(StationId, EveryModeIsNamedAndEndedAsItsRowSays) {
  for (const ModeRow& m : Modes()) {
    SCOPED_TRACE(m.name);
    Station s("N0CALL", m.code, 4);
    s.SendStationId();
    const std::string text = "\nde N0CALL N0CALL " + std::string(m.idWord) + "/Ch5\n";
    EXPECT_EQ(Drain(s.gen), Expected(text, m.returnsAfterId ? Preamble(m.code) : std::vector<int>{CODE_UNLOCK}));
    // Without a return, the generator stays in the mode that CODE_CW switched it to before the
    // text.
    EXPECT_EQ(s.gen.Mode(), m.returnsAfterId ? m.code : MODE_CW);
    EXPECT_EQ(s.gen.Lock(), LOCK_FREE);
  }
}

TEST(StationId, TheTextNamesTheChannelsMode) {
  struct Case {
    int mode;
    const char* text;
  };
  const Case cases[] = {
      {MODE_BPSK, "\nde N0CALL N0CALL PSK31/Ch7\n"},    {MODE_QPSK, "\nde N0CALL N0CALL PSK31/Ch7\n"},
      {MODE_CW, "\nde N0CALL N0CALL PSK31/Ch7\n"},      {MODE_BPSK63, "\nde N0CALL N0CALL PSK63/Ch7\n"},
      {MODE_QPSK63, "\nde N0CALL N0CALL PSK63/Ch7\n"},  {MODE_BPSK125, "\nde N0CALL N0CALL PSK125/Ch7\n"},
      {MODE_QPSK125, "\nde N0CALL N0CALL PSK125/Ch7\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(StationIdText("N0CALL", 6, c.mode), c.text) << c.mode;
}

TEST(StationId, EmptyCallSign) {
  Station s("", MODE_BPSK, 0);
  s.SendStationId();
  // Both copies of the call are empty but their separators stay, which leaves three spaces after
  // "de".
  EXPECT_EQ(Drain(s.gen), Expected("\nde   PSK31/Ch1\n", Preamble(MODE_BPSK)));
}

TEST(StationId, LongCallSignIsCutAt255Characters) {
  const std::string call(120, 'K');
  Station s(call);
  s.SendStationId();
  // 4 characters before the calls, 120 + 1 + 120 for the calls and 11 after them make 256, one
  // over the limit, so the cut takes just the closing line end.
  const std::string full = "\nde " + call + " " + call + " PSK31/Ch3\n";
  EXPECT_EQ(Drain(s.gen), Expected(full.substr(0, 255), Preamble(MODE_BPSK)));
}

TEST(StationId, TwoCallsQueueTwoWholeSequences) {
  Station s("N0CALL");
  s.SendStationId();
  s.SendStationId();
  auto once = Expected("\nde N0CALL N0CALL PSK31/Ch3\n", Preamble(MODE_BPSK));
  // The second request is neither merged with the first nor dropped, though both were queued
  // before anything was popped.
  auto twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(Drain(s.gen), twice);
}

}  // namespace
}  // namespace tarnvik
