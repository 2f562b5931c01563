#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "audio/wav_file.h"
#include "app/render_front_end.h"

namespace tarnvik {
namespace {

namespace fs = std::filesystem;

struct Figures {
  double peak = 0.0;
  double papr = 0.0;  // dB
};

// Peak and peak-to-average power of a stretch of the rendered mix.
Figures Measure(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
  double peak = 0.0, power = 0.0;
  for (std::size_t i = from; i < to; ++i) {
    const double x = samples[i];
    peak = std::max(peak, std::abs(x));
    power += x * x;
  }
  power /= static_cast<double>(to - from);
  return {peak, 10.0 * std::log10(peak * peak / power)};
}

// Sixteen channels rendered at 8000 Hz: each sends `text` once, then idles.
std::vector<std::int16_t> Render(bool aligned, const std::string& text, double seconds) {
  const fs::path dir = fs::temp_directory_path() / ("tarnvik-crest-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  StationOptions options;
  options.settings.alignedPhases = aligned ? 1 : 0;
  ApplySettingSetters(options.settings);
  options.wavPath = (dir / "mix.wav").string();
  options.durationSeconds = seconds;
  for (int j = 0; j < kChannelCount; ++j) options.sends.push_back({j, "", text});
  std::ostringstream out, err;
  const int result = RunRender(StationFiles(QString::fromStdString(dir.string())), options, out, err);
  int rate = 0;
  std::vector<std::int16_t> samples;
  std::string why;
  const bool read = ReadWav(options.wavPath, rate, samples, &why);
  fs::remove_all(dir);
  EXPECT_EQ(result, 0) << err.str();
  EXPECT_TRUE(read) << why;
  return samples;
}

TEST(CrestFactor, SpreadPhasesLowerThePeakOfSixteenIdleChannelsBySixDecibels) {
  // The text ends within the first two seconds: the last three are reversals only.
  const auto aligned = Render(true, "", 5.0);
  const auto spread = Render(false, "", 5.0);
  ASSERT_EQ(aligned.size(), spread.size());
  const Figures a = Measure(aligned, 2 * 8000, aligned.size());
  const Figures s = Measure(spread, 2 * 8000, spread.size());
  RecordProperty("idle_peak_aligned", static_cast<int>(a.peak));
  RecordProperty("idle_peak_spread", static_cast<int>(s.peak));
  std::printf("idle: aligned peak %.0f PAPR %.2f dB; spread peak %.0f PAPR %.2f dB\n", a.peak, a.papr,
              s.peak, s.papr);
  EXPECT_GE(20.0 * std::log10(a.peak / s.peak), 6.0);
  EXPECT_LT(a.peak, 32767.0);  // the aligned mix fits too, just with less room
}

TEST(CrestFactor, SpreadPhasesDoNotRaiseThePeakWhileSixteenChannelsSendText) {
  const std::string text(60, 'e');  // many reversals, the worst case for a peak
  const auto aligned = Render(true, text, 6.0);
  const auto spread = Render(false, text, 6.0);
  const Figures a = Measure(aligned, 8000, 5 * 8000);
  const Figures s = Measure(spread, 8000, 5 * 8000);
  std::printf("text: aligned peak %.0f PAPR %.2f dB; spread peak %.0f PAPR %.2f dB\n", a.peak, a.papr,
              s.peak, s.papr);
  EXPECT_LT(s.peak, a.peak);
}

}  // namespace
}  // namespace tarnvik
