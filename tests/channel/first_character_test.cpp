// Sixteen channels started from silence with a file each, as a render's --send starts
// them, in every PSK mode: a second of reversals before the first character, and
// nothing read before it.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "channel/preload.h"
#include "engine/block_loop.h"
#include "psk_demod.h"
#include "signal_fixtures.h"
#include "signal/modes.h"

namespace tarnvik {
namespace {

// The slots from the carrier's coming up to the first one that is no reversal (the
// first character's first 1 bit), the rising slot not counted.
int ReversalsBeforeFirstCharacter(const std::vector<int>& symbols) {
  std::size_t n = 0;
  while (n < symbols.size() && symbols[n] != testkit::kOnSymbol) ++n;
  int reversals = 0;
  for (++n; n < symbols.size() && symbols[n] == 2; ++n) ++reversals;
  return reversals;
}

TEST(FirstCharacter, SixteenChannelsFromSilenceSendASecondOfReversalsAndNothingBeforeTheText) {
  for (const ModeRow& mode : Modes()) {
    if (mode.source == SymbolSource::kCw) continue;
    for (int rate : {8000, 44100}) {
      SCOPED_TRACE(testing::Message() << mode.name << " at " << rate);
      EngineConfig config;
      config.sampleRate = rate;
      ApplyDefaultPlan(config);
      for (int j = 0; j < kChannelCount; ++j) {
        // Apart by the mode's bandwidth, so that the receivers hear one channel each.
        config.channels[j].mode = mode.code;
        config.channels[j].frequency = 300.0 + mode.bandwidthHz * j;
      }
      BlockLoop loop;
      ASSERT_TRUE(loop.Prepare(config));
      std::array<std::string, kChannelCount> texts;
      for (int j = 0; j < kChannelCount; ++j) {
        SignalChannel& g = loop.Channel(j);
        loop.UpdateChannel(j);  // the first block's epoch: what follows stays
        texts[j] = "tarnvik ch" + std::to_string(j + 1) + " de n0call";
        ASSERT_TRUE(PreloadFile(g, g.HomeMode(), texts[j]));
      }
      // The preamble, the ten idles before and after the text, the text at up to 12
      // bits a character, and a second more.
      const double seconds = (32.0 + 20.0 + 12.0 * 24.0) / mode.SymbolRate() + 2.0;
      std::vector<double> mix;
      std::array<double, kBlockSamples> block{};
      while (mix.size() < seconds * rate) {
        loop.RenderBlock(block);
        mix.insert(mix.end(), block.begin(), block.end());
      }
      const double level = testkit::kCarrierPeak * config.signalGain;
      const bool qpsk = mode.source == SymbolSource::kQpsk;
      for (int j = 0; j < kChannelCount; ++j) {
        SCOPED_TRACE(testing::Message() << "channel " << j + 1);
        const double f = config.channels[j].frequency;
        const auto states = testkit::BoundaryStates(mix, rate, f, mode.slotSubSteps);
        const std::vector<int> symbols = testkit::SlotSymbols(states, level);
        EXPECT_GE(ReversalsBeforeFirstCharacter(symbols), mode.preambleSymbols);
        EXPECT_EQ(qpsk ? testkit::DecodeQpsk(symbols) : testkit::DecodeBpsk(symbols), "\r\n" + texts[j]);
      }
    }
  }
}

}  // namespace
}  // namespace tarnvik
