#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "psk_demod.h"
#include "signal/noise.h"
#include "signal/table_oscillator.h"
#include "signal_fixtures.h"

namespace tarnvik {
namespace {

// Sixteen channels as a station runs them: one frequency plan, one shared clock, every
// block summed, scaled and given its noise. Each channel must come out of the mix with
// its own text, whatever its neighbours send.
TEST(StationMix, EveryChannelDecodesFromTheNoisySum) {
  for (int rate : {8000, 44100}) {
    SCOPED_TRACE(rate);
    SubStepSchedule schedule;
    ASSERT_TRUE(schedule.Allocate(rate));
    OperatorSettings settings;
    std::vector<std::unique_ptr<CPSKGen>> channels;
    std::vector<std::string> texts;
    for (int j = 0; j < 16; ++j) {
      auto& g = channels.emplace_back(std::make_unique<CPSKGen>(settings));
      g->SetChannel(j, 100 * j);
      ASSERT_TRUE(g->Init(rate, 1000.0 + 100 * j, MODE_SILENT));
      g->ShareClock(&schedule);
      g->Update(rate, 1000.0 + 100 * j, 0, 0, 1);
      texts.push_back("de N0CALL ch" + std::to_string(j + 1) + (j % 2 ? " qpsk" : " bpsk") + " 73");
      g->Push(j % 2 ? CODE_QPSK : CODE_BPSK);
      for (int i = 0; i < 6; ++i) g->Push(CODE_IDLE);
      for (unsigned char c : texts.back()) g->Push(c);
      for (int i = 0; i < 6; ++i) g->Push(CODE_IDLE);
    }
    const int blocks = static_cast<int>(12.0 * rate / 8192) + 1;
    std::vector<double> mix;
    std::thread engine([&] {  // the noise generator starts afresh on its thread
      CGenerators noise;
      std::vector<double> buffer(8192), block(8192);
      for (int b = 0; b < blocks; ++b) {
        std::fill(block.begin(), block.end(), 0.0);
        for (int j = 0; j < 16; ++j) {
          channels[j]->Update(rate, 1000.0 + 100 * j, 0, 0, 1);
          channels[j]->Generate(buffer.data(), 8192, settings.sideToneAmplitude);
          for (int i = 0; i < 8192; ++i) block[i] += buffer[i];
        }
        noise.AddNoise(8192, block.data(), settings.signalGain, settings.noiseAmplitude, settings.noiseFiltered);
        mix.insert(mix.end(), block.begin(), block.end());
      }
    });
    engine.join();
    const double level = testkit::kCarrierPeak * settings.signalGain;
    for (int j = 0; j < 16; ++j) {
      const double f = 1000.0 + 100 * j;
      const std::string got = j % 2 ? testkit::ReceiveQpsk(mix, rate, f, level) : testkit::ReceiveBpsk(mix, rate, f, level);
      EXPECT_EQ(got, texts[j]) << "channel " << j + 1;
    }
  }
}

}  // namespace
}  // namespace tarnvik
