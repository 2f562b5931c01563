#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <thread>

#include "engine/block_loop.h"
#include "psk_demod.h"
#include "signal/codes.h"
#include "signal_fixtures.h"

namespace tarnvik {
namespace {

// Sixteen channels as a station runs them, through the engine's own block loop: one
// frequency plan, one shared clock, every block summed, scaled and given its noise. Each channel must come out of the mix with
// its own text, whatever its neighbours send.
TEST(StationMix, EveryChannelDecodesFromTheNoisySum) {
  for (int rate : {8000, 44100}) {
    SCOPED_TRACE(rate);
    OperatorSettings settings;
    EngineConfig config;
    config.sampleRate = rate;
    config.alignedPhases = true;
    ApplyDefaultPlan(config);
    std::vector<std::string> texts;
    std::vector<double> mix;
    const int blocks = static_cast<int>(12.0 * rate / kBlockSamples) + 1;
    std::thread engine([&] {  // the noise generator starts afresh on its thread
      BlockLoop loop;
      ASSERT_TRUE(loop.Prepare(config));
      for (int j = 0; j < 16; ++j) {
        SignalChannel& g = loop.Channel(j);
        loop.UpdateChannel(j);  // the first block's epoch has come: what follows stays
        texts.push_back("de N0CALL ch" + std::to_string(j + 1) + (j % 2 ? " qpsk" : " bpsk") + " 73");
        g.Push(j % 2 ? CODE_QPSK : CODE_BPSK);
        for (int i = 0; i < 6; ++i) g.Push(CODE_IDLE);
        for (unsigned char c : texts.back()) g.Push(c);
        for (int i = 0; i < 6; ++i) g.Push(CODE_IDLE);
      }
      std::array<double, kBlockSamples> block{};
      for (int b = 0; b < blocks; ++b) {
        loop.RenderBlock(block);
        mix.insert(mix.end(), block.begin(), block.end());
      }
    });
    engine.join();
    const double level = testkit::kCarrierPeak * settings.signalGain;
    ASSERT_EQ(texts.size(), 16u);
    for (int j = 0; j < 16; ++j) {
      const double f = 1000.0 + 100 * j;
      const std::string got = j % 2 ? testkit::ReceiveQpsk(mix, rate, f, level) : testkit::ReceiveBpsk(mix, rate, f, level);
      EXPECT_EQ(got, texts[j]) << "channel " << j + 1;
    }
  }
}

}  // namespace
}  // namespace tarnvik
