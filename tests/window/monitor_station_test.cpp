#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cmath>

#include "window/monitor_feed.h"
#include "monitor/monitor_view.h"
#include "station_rig.h"

namespace tarnvik {
namespace {

int PeakBin(const std::vector<float>& row) {
  return static_cast<int>(std::max_element(row.begin(), row.end()) - row.begin());
}

// A live station on 1500 Hz: its carrier shows up where the monitor marks channel 1.
TEST(MonitorOnAStation, AChannelOn1500HzPeaksInItsBinUnderItsMarker) {
  StationRig rig;
  StationOptions options;
  options.freqText = "1500";
  options.shiftText = "100";
  rig.station->Initialise(options);
  MonitorView view;
  MonitorFeed feed(view);
  QObject::connect(&rig.station->Core(), &Station::runStarted, &feed, &MonitorFeed::Configure);
  QObject::connect(&rig.station->Core(), &Station::mixBlock, &feed, &MonitorFeed::OnBlock);
  rig.station->OnRun();
  ASSERT_EQ(view.Markers().size(), 16u);
  for (int j = 0; j < 16; ++j) EXPECT_EQ(view.Markers()[j], 1500.0 + 100 * j) << j;

  QElapsedTimer timer;
  timer.start();
  ChannelControl& channel = rig.station->ChannelControls()[0];
  while (!channel.Available() && !timer.hasExpired(10000)) QThread::msleep(2);
  ASSERT_TRUE(channel.Available());
  // A steady carrier, as the identification holds before its Morse (keyed on the
  // same tone): idle reversals would sit 15.6 Hz either side.
  ASSERT_TRUE(channel.SendStationId());
  const SpectrumAnalyser* analyser = view.Analyser();
  ASSERT_NE(analyser, nullptr);
  const int bin = analyser->BinOf(1500.0);
  bool found = false;
  while (!found && !timer.hasExpired(20000)) {
    rig.station->DrainEngineEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const auto& row = view.LatestRow();
    found = !row.empty() && PeakBin(row) == bin && row[bin] > -40.0f;
  }
  EXPECT_TRUE(found) << view.RowsReceived() << " rows, peak bin " << PeakBin(view.LatestRow()) << " not " << bin;
  EXPECT_GT(view.Meter().Level(), 1000);
  EXPECT_FALSE(view.Meter().ClipLatched());
  const int x = view.XOf(1500.0);
  EXPECT_LT(x, view.XOf(1600.0));
  EXPECT_GE(x, 0);
  rig.Stop();
}

// The run's plan on the monitor: every channel at its own tone with its mode's width, and
// a $Mode during the run moves its marker.
TEST(MonitorOnAStation, EachChannelIsMarkedAsItsPlanLineSaysAndFollowsMode) {
  StationRig rig;
  QFile file(rig.dir.filePath(ChannelPlanModel::kFileName));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("3 BPSK125 2250\n");
  file.close();
  rig.station->Initialise();
  MonitorView view;
  MonitorFeed feed(view);
  QObject::connect(&rig.station->Core(), &Station::runStarted, &feed, &MonitorFeed::Configure);
  QObject::connect(&rig.station->Core(), &Station::runPlanChanged, &feed, &MonitorFeed::ShowPlan);
  rig.station->OnRun();
  const auto& markers = view.ChannelMarkers();
  ASSERT_EQ(markers.size(), 16u);
  EXPECT_EQ(markers[0].hz, 1000.0);
  EXPECT_EQ(markers[0].widthHz, 60.0);
  EXPECT_EQ(markers[0].mode, "BPSK31");
  EXPECT_EQ(markers[2].hz, 2250.0);
  EXPECT_EQ(markers[2].widthHz, 240.0);
  EXPECT_EQ(markers[2].mode, "BPSK125");

  ChannelControl& channel = rig.station->ChannelControls()[1];
  QElapsedTimer timer;
  timer.start();
  while (!channel.Available() && !timer.hasExpired(10000)) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  rig.station->Master().RunEntryCommand("$Mode=2,QPSK63,2600");
  EXPECT_EQ(view.ChannelMarkers()[1].hz, 2600.0);
  EXPECT_EQ(view.ChannelMarkers()[1].widthHz, 120.0);
  EXPECT_EQ(view.ChannelMarkers()[1].mode, "QPSK63");
  EXPECT_DOUBLE_EQ(view.Band().highHz, 2700.0);
  rig.Stop();
}

TEST(MonitorFeedTest, ASecondLongBlockMovesTheWaterfallInQuarters) {
  MonitorView view;
  MonitorFeed feed(view);
  EngineConfig config;
  ApplyDefaultPlan(config);
  feed.Configure(8000, 1000, 100, config.channels);
  std::vector<float> block(8192);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = 8000.0f * std::sin(2.0 * M_PI * 1500.0 * i / 8000.0);
  feed.OnBlock(block.data(), 8192, 8000, true);
  EXPECT_EQ(view.RowsReceived(), 1);  // 2048 samples: one row at once, the rest paced
  EXPECT_EQ(view.Meter().ClippedBlocks(), 1);
  feed.FeedNext();
  EXPECT_EQ(view.RowsReceived(), 2);
  // The next block comes before the pieces have run out: the rest goes first.
  feed.OnBlock(block.data(), 8192, 8000, false);
  EXPECT_EQ(view.RowsReceived(), 5);
  while (feed.Pending() > 0) feed.FeedNext();
  EXPECT_EQ(view.RowsReceived(), 8);
  EXPECT_EQ(view.Meter().ClippedBlocks(), 1);  // the clip counts once for its block
}

}  // namespace
}  // namespace tarnvik
