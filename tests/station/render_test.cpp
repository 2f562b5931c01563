#include "app/render_front_end.h"
#include "station/air_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "audio/wav_file.h"
#include "signal/modes.h"
#include "psk_demod.h"
#include "rsid_detector.h"
#include "signal/rsid.h"
#include "signal_fixtures.h"

namespace tarnvik {
namespace {

namespace fs = std::filesystem;

// A station's directory for one test: the renderer makes its directories there.
struct TempDir {
  TempDir() : path(fs::temp_directory_path() / ("tarnvik-render-" + std::to_string(::getpid()) + "-" +
                                                std::to_string(counter++))) {
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string File(const std::string& name) const { return (path / name).string(); }
  StationFiles Files() const { return StationFiles(QString::fromStdString(path.string())); }
  static inline int counter = 0;
  fs::path path;
};

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

StationOptions SixteenChannels(int rate, int mode, const TempDir& dir, int shift = 100) {
  StationOptions options;
  options.settings.sampleRate = rate;
  options.settings.operatorMode = mode;
  options.shiftText = std::to_string(shift);
  ApplySettingSetters(options.settings);
  options.wavPath = dir.File("out.wav");
  options.durationSeconds = 9.0;
  for (int j = 0; j < kChannelCount; ++j) {
    ChannelSend send;
    send.channel = j;
    send.bytes = "de N0CALL " + std::to_string(j + 1);
    options.sends.push_back(send);
  }
  return options;
}

// Every channel of a rendered station comes back out of the file with its own text.
TEST(Render, SixteenChannelsDecodeFromTheWavFile) {
  // The faster modes far enough apart not to overlap: 120 and 240 Hz wide.
  struct Case {
    int rate;
    int mode;
    int shift = 100;
    int slotSubSteps = 256;
  };
  const Case cases[] = {{8000, MODE_BPSK},           {44100, MODE_QPSK},           {44100, MODE_BPSK125, 250, 64},
                        {22050, MODE_QPSK125, 250, 64}, {11025, MODE_BPSK63, 150, 128}, {8000, MODE_QPSK63, 150, 128}};
  for (const Case c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, mode " << c.mode);
    TempDir dir;
    const StationOptions options = SixteenChannels(c.rate, c.mode, dir, c.shift);
    std::ostringstream out, err;
    ASSERT_EQ(RunRender(dir.Files(), options, out, err), 0) << err.str();
    int rate = 0;
    std::vector<std::int16_t> samples;
    std::string why;
    ASSERT_TRUE(ReadWav(options.wavPath, rate, samples, &why)) << why;
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(samples.size(), static_cast<std::size_t>(9 * c.rate));
    const std::vector<double> signal(samples.begin(), samples.end());
    const double level = testkit::kCarrierPeak * options.settings.signalGain;
    const bool qpsk = c.mode == MODE_QPSK || c.mode == MODE_QPSK63 || c.mode == MODE_QPSK125;
    for (int j = 0; j < kChannelCount; ++j) {
      const double f = 1000.0 + c.shift * j;
      const std::string got = qpsk ? testkit::ReceiveQpsk(signal, c.rate, f, level, c.slotSubSteps)
                                   : testkit::ReceiveBpsk(signal, c.rate, f, level, c.slotSubSteps);
      // Nothing before the CR LF: the carrier comes on with reversals only.
      const auto start = got.find("\r\n");
      ASSERT_NE(start, std::string::npos) << "channel " << j + 1 << ": " << got;
      EXPECT_EQ(start, 0u) << got;
      EXPECT_EQ(got.substr(start), "\r\n" + options.sends[j].bytes) << "channel " << j + 1;
    }
    EXPECT_TRUE(err.str().empty()) << err.str();
  }
}

// A plan of every mode side by side, each channel at its own tone and level under a drive
// of -6 dB, every third with its RSID on (and 200 Hz from its neighbours, as the README
// asks): every channel's --send goes out in its own mode and decodes; each RSID is found
// with its mode at its channel's tone, one burst at a time, 1.5 s apart at least; the
// channels without find none; the long waits are logged.
TEST(Render, AMixedPlanDecodesOnEveryChannel) {
  const int modes[] = {MODE_BPSK, MODE_QPSK, MODE_BPSK63, MODE_QPSK63, MODE_BPSK125, MODE_QPSK125, MODE_CW};
  struct Line {
    const ModeRow* mode;
    double hz;
    double levelDb;
    bool rsid;
  };
  std::vector<Line> plan;
  std::string file = "// every mode, neighbours a signal's width and a little apart\n";
  for (int j = 0; j < kChannelCount; ++j) {
    const ModeRow* mode = FindMode(modes[j % 7]);
    ASSERT_NE(mode, nullptr);
    const bool rsid = j % 3 == 0;
    double gap = 0.0;
    if (j > 0) {
      gap = std::max(plan.back().mode->bandwidthHz, mode->bandwidthHz) + 30;
      if (rsid || plan.back().rsid) gap = std::max(gap, 200.0);
    }
    const double hz = j == 0 ? 400.0 : plan.back().hz + gap;
    plan.push_back({mode, hz, -3.0 * (j % 5), rsid});
    file += std::to_string(j + 1) + " " + mode->name + " " + std::to_string(static_cast<int>(hz)) + " " +
            std::to_string(static_cast<int>(plan.back().levelDb)) + (rsid ? " on\n" : " off\n");
  }
  for (const int rate : {8000, 22050}) {
    SCOPED_TRACE(rate);
    TempDir dir;
    std::ofstream(dir.File("ChannelPlan.ini")) << file;
    StationOptions options = SixteenChannels(rate, MODE_BPSK, dir);
    options.settings.driveDb = -6.0;
    options.durationSeconds = 20.0;  // the last RSID's turn, then Morse
    for (ChannelSend& send : options.sends) send.bytes = "DE N0CALL " + std::to_string(send.channel + 1);
    std::ostringstream out, err;
    ASSERT_EQ(RunRender(dir.Files(), options, out, err), 0) << err.str();
    EXPECT_NE(out.str().find(", plan: ChannelPlan.ini, 16 lines"), std::string::npos) << out.str();
    // Six bursts asked for at once: the fifth and sixth wait 6 and 7.5 s.
    for (const char* line : {"RSID for channel 13 waited 6 s", "RSID for channel 16 waited 7 s"})
      EXPECT_NE(out.str().find(line), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("RSID for channel 10 waited"), std::string::npos) << out.str();
    int got = 0;
    std::vector<std::int16_t> samples;
    std::string why;
    ASSERT_TRUE(ReadWav(options.wavPath, got, samples, &why)) << why;
    const std::vector<double> signal(samples.begin(), samples.end());
    std::vector<std::int64_t> starts;
    for (int j = 0; j < kChannelCount; ++j) {
      const Line& line = plan[j];
      SCOPED_TRACE(testing::Message() << "channel " << j + 1 << " " << line.mode->name << " at " << line.hz);
      const std::vector<testkit::RsidFound> found = testkit::FindRsid(signal, rate, line.hz);
      if (line.rsid) {
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].number, line.mode->rsid);
        EXPECT_NEAR(found[0].centre, line.hz, 1.0);
        starts.push_back(found[0].start);
      } else {
        EXPECT_TRUE(found.empty());
      }
      const double level =
          testkit::kCarrierPeak * options.settings.signalGain * std::pow(10.0, (line.levelDb - 6.0) / 20.0);
      const std::string& text = options.sends[j].bytes;
      if (line.mode->source == SymbolSource::kCw) {
        const std::string morse = testkit::DecodeMorse(testkit::KeyStates(signal, rate, line.hz, level));
        EXPECT_NE(morse.find(text), std::string::npos) << morse;
        continue;
      }
      const std::string decoded =
          line.mode->source == SymbolSource::kQpsk
              ? testkit::ReceiveQpsk(signal, rate, line.hz, level, line.mode->slotSubSteps)
              : testkit::ReceiveBpsk(signal, rate, line.hz, level, line.mode->slotSubSteps);
      // Behind a burst, whatever the receiver made of its tones comes first.
      if (line.rsid) {
        EXPECT_TRUE(decoded.ends_with("\r\n" + text)) << decoded;
      } else {
        EXPECT_EQ(decoded, "\r\n" + text);
      }
    }
    if (rate == 8000) {
      // The turns are booked on the engine's sample clock: the same file every time.
      const std::string first = Bytes(options.wavPath);
      options.wavPath = dir.File("again.wav");
      ASSERT_EQ(RunRender(dir.Files(), options, out, err), 0) << err.str();
      EXPECT_TRUE(first == Bytes(options.wavPath));
    }
    std::sort(starts.begin(), starts.end());
    ASSERT_EQ(starts.size(), 6u);
    const std::int64_t precision = RsidSymbolSamples(rate) / 16;  // the detector's, a few ms
    for (std::size_t i = 1; i < starts.size(); ++i) {
      EXPECT_GE(starts[i] - starts[i - 1], static_cast<std::int64_t>(std::ceil(1.5 * rate)) - precision) << i;
    }
  }
}

TEST(Render, TheSameOptionsGiveTheSameFileByteForByte) {
  TempDir dir;
  StationOptions options = SixteenChannels(22050, MODE_BPSK, dir);
  options.durationSeconds = 3.3;  // not a whole number of blocks
  options.start = "2026-12-18 23:59:58";
  options.settings.callsign = "N0CALL";  // a station with its call sign: no warning at Run
  std::ostringstream out, err;
  ASSERT_EQ(RunRender(dir.Files(), options, out, err), 0) << err.str();
  const std::string first = Bytes(options.wavPath);
  // The station ran on the driven clock from the given moment: its first log lines, and
  // its Stop line in the next day's file.
  const std::string line = "23:59:58 > No Master.lst in the station: the master script is empty";
  const std::string day = Bytes(dir.File("Log/20261218.log"));
  EXPECT_EQ(day.substr(0, day.find("\n23:59:58 > Run: 22050 Hz BPSK31, Freq 1000 Hz, Shift 100 Hz, drive 0.0 dB, WAV file ")), line);
  EXPECT_EQ(std::count(day.begin(), day.end(), '\n'), 2) << day;
  EXPECT_EQ(Bytes(dir.File("Log/20261219.log")).substr(8, 9), " > Stop: ");
  EXPECT_EQ(out.str().substr(0, line.size() + 1), line + "\n");
  options.wavPath = dir.File("again.wav");
  ASSERT_EQ(RunRender(dir.Files(), options, out, err), 0) << err.str();
  EXPECT_EQ(first.size(), 44u + 2u * 72765u);
  EXPECT_TRUE(first == Bytes(options.wavPath));
}

TEST(Render, ACardThatNamesNoDeviceFailsWithItsMessage) {
  TempDir dir;
  StationOptions options = SixteenChannels(8000, MODE_BPSK, dir);
  options.cardText = "7";
  std::ostringstream out, err;
  EXPECT_EQ(RunRender(dir.Files(), options, out, err), 1);
  EXPECT_EQ(err.str(), "tarnvik: Device ID out of range\n");
}

TEST(Render, AFileThatCannotBeWrittenIsReported) {
  TempDir dir;
  StationOptions options = SixteenChannels(8000, MODE_BPSK, dir);
  options.wavPath = dir.File("missing/out.wav");
  std::ostringstream out, err;
  EXPECT_EQ(RunRender(dir.Files(), options, out, err), 1);
  EXPECT_NE(err.str().find("Driver failed enable"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("No such file or directory"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace tarnvik

namespace tarnvik {
namespace {

// What --send queued is in the record of the air under the file's name, as it went out.
TEST(Render, TheRecordOfTheAirNamesTheFilesOfSend) {
  TempDir dir;
  StationOptions options = SixteenChannels(8000, MODE_BPSK, dir);
  options.sends.resize(2);
  options.sends[0].path = "first.txt";
  options.sends[1] = ChannelSend{0, "second.txt", "and then the second"};
  options.start = "2026-12-18 10:00:00";
  options.durationSeconds = 20.0;
  std::ostringstream out, err;
  ASSERT_EQ(RunRender(dir.Files(), options, out, err), 0) << err.str();
  const std::string air = Bytes(dir.File("Log/20261218-air.txt"));
  for (const std::string expected :
       {"10:00:0", " Channel 1 from --send first.txt\n", " Channel 1 | de N0CALL 1\n",
        " Channel 1 from --send second.txt\n", " Channel 1 | and then the second\n"}) {
    EXPECT_NE(air.find(expected), std::string::npos) << expected << " in\n" << air;
  }
  EXPECT_LT(air.find("first.txt"), air.find("second.txt")) << air;
  EXPECT_EQ(air.find(AirRecord::kUnknownSource), std::string::npos) << air;
}

}  // namespace
}  // namespace tarnvik
