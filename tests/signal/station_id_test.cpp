#include <gtest/gtest.h>

#include "signal/channel_state.h"
#include "signal/psk_gen.h"

namespace tarnvik {
namespace {

std::vector<int> Drain(CPSKGen& gen) {
  std::vector<int> entries;
  int e = 0;
  while (gen.Pop(e)) entries.push_back(e);
  return entries;
}

std::vector<int> Expected(const std::string& text, std::vector<int> tail) {
  std::vector<int> e = {'\n', '\n'};
  e.insert(e.end(), 32, CODE_CARRIER_ON);
  e.insert(e.end(), {CODE_CARRIER_OFF, CODE_ID, CODE_CW, ' ', ' ', ' '});
  for (unsigned char c : text) e.push_back(c);
  e.insert(e.end(), tail.begin(), tail.end());
  return e;
}

std::vector<int> Preamble(int mode) {
  std::vector<int> t = {mode, CODE_UNLOCK, CODE_CARRIER_ON};
  t.insert(t.end(), 32, CODE_IDLE);
  return t;
}

struct Station {
  explicit Station(std::string call, int mode = MODE_BPSK, int channel = 2) : gen(settings, nullptr, [this] { ++pumps; }) {
    settings.callsign = std::move(call);
    settings.operatorMode = mode;
    gen.SetChannel(channel, 100 * channel);
    gen.Init(8000, 1000.0 + 100 * channel, mode);
    GLB_locked[channel] = 0;
  }
  OperatorSettings settings;
  int pumps = 0;
  CPSKGen gen;
};

TEST(StationId, QueuesCallSignInMorseBetweenPskPassages) {
  Station s("N0CALL");
  s.gen.SendStationId();
  EXPECT_EQ(GLB_locked[2].load(), LOCK_BUSY);
  const std::string text = "\nde N0CALL N0CALL PSK31/Ch3\n";
  EXPECT_EQ(s.pumps, static_cast<int>(text.size())) << "one pump after every text character";
  const auto entries = Drain(s.gen);
  EXPECT_EQ(entries, Expected(text, Preamble(MODE_BPSK)));
  EXPECT_EQ(GLB_locked[2].load(), LOCK_FREE);
  EXPECT_EQ(ChannelStatus[2].load(), STATUS_ID);
  EXPECT_EQ(s.gen.Mode(), MODE_BPSK);
}

TEST(StationId, QpskOperatorReturnsToQpsk) {
  Station s("DL1ABC", MODE_QPSK, 0);
  s.gen.SendStationId();
  EXPECT_EQ(Drain(s.gen), Expected("\nde DL1ABC DL1ABC PSK31/Ch1\n", Preamble(MODE_QPSK)));
  EXPECT_EQ(s.gen.Mode(), MODE_QPSK);
}

TEST(StationId, CwOperatorStillReleasesTheLock) {
  Station s("G4XYZ", MODE_CW, 15);
  s.gen.SendStationId();
  EXPECT_EQ(Drain(s.gen), Expected("\nde G4XYZ G4XYZ PSK31/Ch16\n", {CODE_UNLOCK}));
  EXPECT_EQ(GLB_locked[15].load(), LOCK_FREE);
}

TEST(StationId, EmptyCallSign) {
  Station s("", MODE_BPSK, 0);
  s.gen.SendStationId();
  EXPECT_EQ(Drain(s.gen), Expected("\nde   PSK31/Ch1\n", Preamble(MODE_BPSK)));
}

TEST(StationId, LongCallSignIsCutAt255Characters) {
  const std::string call(120, 'K');
  Station s(call);
  s.gen.SendStationId();
  const std::string full = "\nde " + call + " " + call + " PSK31/Ch3\n";
  EXPECT_EQ(Drain(s.gen), Expected(full.substr(0, 255), Preamble(MODE_BPSK)));
}

TEST(StationId, UninitialisedChannelQueuesNothing) {
  OperatorSettings settings;
  CPSKGen gen(settings);
  GLB_locked[0] = 0;
  gen.SendStationId();
  EXPECT_EQ(gen.Queued(), 0u);
  EXPECT_EQ(GLB_locked[0].load(), 0);
}

TEST(StationId, TwoCallsQueueTwoWholeSequences) {
  Station s("N0CALL");
  s.gen.SendStationId();
  s.gen.SendStationId();
  auto once = Expected("\nde N0CALL N0CALL PSK31/Ch3\n", Preamble(MODE_BPSK));
  auto twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(Drain(s.gen), twice);
}

}  // namespace
}  // namespace tarnvik
