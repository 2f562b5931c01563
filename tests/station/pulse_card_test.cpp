// A live station on PortAudio whose sound card goes away and comes back: the null sink of
// a private PulseAudio daemon (scripts/with-null-sink) unloaded under it and loaded
// again, the way an unplugged interface looks to the station.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <string>

#include "audio/portaudio_sink.h"
#include "pulse_capture.h"
#include "station/station.h"
#include "station_ports.h"

namespace tarnvik {
namespace {

using testkit::Recorder;
using testkit::Succeeds;

constexpr int kPatience = 60000;  // ms; a bound for sanitizer builds, not a measurement

// The module that holds the named sink now, or -1.
int ModuleOf(const std::string& sink) {
  const std::string list =
      "pactl list short modules | awk '$2 == \"module-null-sink\" && $3 == \"sink_name=" + sink + "\" { print $1 }'";
  int module = -1;
  if (std::FILE* out = popen(list.c_str(), "r")) {
    if (std::fscanf(out, "%d", &module) != 1) module = -1;
    pclose(out);
  }
  return module;
}

constexpr const char* kAlone = "TARNVIK_PULSE_CARD_ALONE";

TEST(PulseCard, ASinkUnloadedUnderALiveStationAndLoadedAgainPutsItBackOnTheAir) {
  if (std::getenv(kAlone) == nullptr) {
    // PulseAudio moves a stream whose sink goes to another sink, when there is one: on a
    // daemon shared with other sound tests the station would play on into theirs. The
    // case runs again under a daemon of its own, where tarnvik_null is the only sink.
    QProcess alone;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kAlone, "1");
    alone.setProcessEnvironment(env);
    alone.setProcessChannelMode(QProcess::MergedChannels);
    alone.start(TARNVIK_SOURCE_DIR "/scripts/with-null-sink",
                {QCoreApplication::applicationFilePath(), "--gtest_filter=PulseCard.*"});
    ASSERT_TRUE(alone.waitForFinished(3 * kPatience));
    const QByteArray output = alone.readAll();
    if (output.contains("[  SKIPPED ]")) GTEST_SKIP() << output.toStdString();
    EXPECT_EQ(alone.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    return;
  }
  if (!testkit::NullSinkAvailable()) {
    GTEST_SKIP() << "PulseAudio could not start, so there is no null sink to unload "
                    "(run through scripts/with-null-sink)";
  }
  const std::string sink = std::getenv("TARNVIK_NULL_SINK");

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  RealClock clock;
  StationWiring wiring;
  wiring.files = StationFiles(dir.path());
  wiring.output = [] { return std::make_unique<PortAudioSink>(); };
  wiring.cards = ListOutputDevices;
  wiring.cardRetryUnit = std::chrono::milliseconds(200);
  QStringList boxes;
  wiring.messageBox = [&](const QString& text, bool) { boxes << text; };
  StationAssembly station(clock, std::move(wiring));
  StationOptions options;
  options.cardText = "pulse";  // by its name, as an operator names the interface
  station.Initialise(options);
  station.OnRun();
  ASSERT_TRUE(QTest::qWaitFor([&] { return station.ChannelControls()[0].Available() || !station.Running(); },
                              kPatience));
  ASSERT_TRUE(station.Running()) << boxes.join('|').toStdString();
  station.OnTxOnClicked(0, true);  // a carrier that idles with reversals: sound to find
  const StationModel& model = station.Model();
  auto logged = [&](const QString& start) {
    for (const QString& line : station.Log().Recent())
      if (line.mid(11).startsWith(start)) return true;
    return false;
  };

  int module = ModuleOf(sink);
  ASSERT_GE(module, 0);
  ASSERT_TRUE(Succeeds("pactl unload-module " + std::to_string(module)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.CardAway() || !station.Running(); }, kPatience))
      << "the station never noticed its card had gone";
  ASSERT_TRUE(station.Running()) << boxes.join('|').toStdString();
  EXPECT_EQ(model.StateText(), "Waiting for the sound card");
  EXPECT_TRUE(logged("Sound card lost - off the air"));
  // The sink stays away until a try has found it missing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.CardTries() >= 1; }, kPatience));

  ASSERT_TRUE(Succeeds("pactl load-module module-null-sink sink_name=" + sink + " >/dev/null"));
  module = ModuleOf(sink);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.CardAway(); }, kPatience)) << "the card never came back";
  EXPECT_TRUE(logged("Sound card back after "));
  EXPECT_EQ(model.StateText(), "Running");
  EXPECT_EQ(model.Counters().cardReopens, 1u);

  // On the air again: the carrier comes out of the sink loaded anew.
  Recorder recorder;
  std::string why;
  ASSERT_TRUE(recorder.Start(sink + ".monitor", why)) << why;
  ASSERT_TRUE(testkit::WaitForRecordingOn(sink)) << "parec never connected to PulseAudio";
  EXPECT_TRUE(QTest::qWaitFor([&] { return testkit::LastLoud(recorder.Read()) > 0; }, kPatience))
      << "nothing came out of the sink after the card came back";
  recorder.Stop();
  station.OnStop();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !station.Running(); }, kPatience));
  EXPECT_EQ(model.Counters().cardLosses, 1u);
  if (module >= 0) Succeeds("pactl unload-module " + std::to_string(module));
}

}  // namespace
}  // namespace tarnvik
