#include "console/station.h"
#include "station_rig.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include "audio/wav_file_sink.h"
#include "signal/channel_queue.h"
#include "signal/modes.h"

namespace tarnvik {
namespace {

// Ports as a busy machine has them: some cannot be created, some cannot listen.
class BusyPorts : public ListenPorts {
 public:
  int OpenListenPort(int channel, int port, int& error) override {
    opened.push_back(port);
    if (channel == 5) {
      error = 98;  // in use
      return kCannotListen;
    }
    if (channel == 9) {
      error = 24;
      return kCannotCreate;
    }
    return 0;
  }
  void ResetChannel(int channel) override { reset.push_back(channel); }
  std::vector<int> opened, reset;
};

struct ControlState {
  const char* name;
  const Control* control;
  bool enabled;
  bool readOnly;
};

// The controls whose state Run and Stop change, as the stopped column has them.
std::vector<ControlState> StoppedColumn(const Panel& p) {
  std::vector<ControlState> rows = {{"Run", &p.run, true, false},      {"Stop", &p.stop, false, false},
                                    {"Freq", &p.freq, true, false},    {"Shift", &p.shift, true, false},
                                    {"Callsign", &p.callsign, true, false}, {"Card", &p.card, true, false},
                                    {"Close", &p.closeCommand, true, false}, {"spare", &p.spareRadio, false, false}};
  for (const auto& r : p.rateRadios) rows.push_back({"rate", &r, true, false});
  for (const auto& r : p.modeRadios) rows.push_back({"mode", &r, true, false});
  return rows;
}

void ExpectStopped(const Panel& panel) {
  for (const auto& row : StoppedColumn(panel)) {
    EXPECT_EQ(row.control->Enabled(), row.enabled) << row.name;
    EXPECT_EQ(row.control->ReadOnly(), row.readOnly) << row.name;
  }
}

TEST(StationStartUp, AFirstStartMakesTheDirectoriesAndSetsEveryDefault) {
  StationRig rig;
  rig.station->Initialise();
  for (int n = 1; n <= 16; ++n) EXPECT_TRUE(QDir(rig.dir.filePath(QString("Channel-%1").arg(n))).exists()) << n;
  EXPECT_TRUE(QDir(rig.dir.filePath("Log")).exists());
  const Panel& p = rig.panel;
  EXPECT_EQ(p.masterList.GetCount(), 0);
  // The missing master list is the one line of the first start.
  EXPECT_EQ(p.statusList.Items(), QStringList{"09:30:00 > *Err ProcessListBoxCommand Reload- $RELOAD"});
  EXPECT_EQ(rig.LogFile(), p.statusList.Items());
  EXPECT_EQ(p.commandCombo.GetCount(), 6);
  EXPECT_EQ(p.commandCombo.GetText(5), "$Kill      //Kill everything (dangerous!");
  EXPECT_EQ(p.callsign.Text(), "None");
  EXPECT_EQ(p.freq.Text(), "1000");
  EXPECT_EQ(p.shift.Text(), "100");
  EXPECT_EQ(p.card.Text(), "-1 Auto");
  EXPECT_EQ(p.card.Items(), (QStringList{"-1 Auto", "1", "2", "3", "4"}));
  EXPECT_TRUE(p.rateRadios[0].Checked());
  EXPECT_TRUE(p.modeRadios[0].Checked());
  EXPECT_EQ(p.settings.noiseFiltered, 1);
  EXPECT_DOUBLE_EQ(p.settings.noiseAmplitude, 4.739);
  for (int c = 0; c < 16; ++c) EXPECT_EQ(p.StatusIcon(c), STATUS_OFF);
  ExpectStopped(p);
  EXPECT_TRUE(rig.boxes.isEmpty());
  // The clock timer shows the time from its first second on.
  rig.clock.Advance(1000);
  EXPECT_EQ(p.clock.Text(), "Fri Dec 18 09:30:01 2026");
}

TEST(StationStartUp, ASecondStartInTheSameDirectoryReadsTheMasterList) {
  StationRig rig;
  rig.station->Initialise();
  QFile master(rig.dir.filePath("Master.lst"));
  ASSERT_TRUE(master.open(QIODevice::WriteOnly));
  master.write("$Start=1\r\n\r\n$Wait=60 // a minute\n");
  master.close();
  Panel second;
  DrivenClock clock(rig.clock.Now());
  StationWiring wiring;
  wiring.messageBox = [&](const QString& text, bool) { rig.boxes << text; };
  Station again(second, clock, std::move(wiring));
  again.Initialise();
  EXPECT_EQ(second.masterList.Items(), (QStringList{"$Wait=5 // Wait for Load", "$Start=1", "$Wait=60 // a minute"}));
  EXPECT_TRUE(second.statusList.Items().isEmpty());
  EXPECT_TRUE(rig.boxes.isEmpty());
}

TEST(StationStartUp, OptionsGiveTheFieldsTheirInitialValues) {
  StationRig rig;
  StationOptions options;
  options.freqText = "1500";
  options.settings.sampleRate = 22050;
  options.settings.operatorMode = MODE_CW;
  options.settings.callsign = "N0CALL";
  options.settings.snrDb = 20.0;
  options.settings.banHours = 6;
  options.cardText = "2";
  rig.station->Initialise(options);
  const Panel& p = rig.panel;
  EXPECT_EQ(p.freq.Text(), "1500");
  EXPECT_TRUE(p.rateRadios[2].Checked());
  EXPECT_FALSE(p.rateRadios[0].Checked());
  EXPECT_EQ(p.settings.noiseFiltered, 1);  // an initial value, not a click
  const auto cw = std::find_if(Modes().begin(), Modes().end(), [](const ModeRow& m) { return m.code == MODE_CW; });
  ASSERT_NE(cw, Modes().end());
  EXPECT_TRUE(p.modeRadios[cw - Modes().begin()].Checked());
  EXPECT_EQ(p.settings.callsign, "N0CALL");
  EXPECT_EQ(p.card.Text(), "2");
  EXPECT_DOUBLE_EQ(p.settings.noiseAmplitude, 473.9);
  EXPECT_EQ(p.settings.banHours, 6);
}

// Headers name the station with ^C: the CWID call sign as the window has it when the
// header is read.
TEST(StationSettings, TheCallsignMacroIsTheCwidCallsign) {
  StationRig rig;
  StationOptions options;
  options.settings.callsign = "N0CALL";
  rig.station->Initialise(options);
  EXPECT_EQ(rig.station->Macros().Expand("QST de ^C"), "QST de N0CALL");
  rig.panel.callsign.SetText("dl1abc/p");
  EXPECT_EQ(rig.station->Macros().Expand("QST de ^C"), "QST de DL1ABC/P");
}

TEST(StationSettings, ARateClickLeavesTheNoiseWhiteUntilRestart) {
  StationRig rig;
  rig.station->Initialise();
  rig.station->OnSampleRateClicked(22050);
  rig.station->OnSampleRateClicked(8000);
  EXPECT_EQ(rig.panel.settings.sampleRate, 8000);
  EXPECT_EQ(rig.panel.settings.noiseFiltered, 0);
  EXPECT_TRUE(rig.panel.rateRadios[0].Checked());
  EXPECT_FALSE(rig.panel.rateRadios[2].Checked());
  rig.station->OnModeClicked(MODE_QPSK);
  EXPECT_EQ(rig.panel.settings.operatorMode, MODE_QPSK);
  EXPECT_TRUE(rig.panel.modeRadios[1].Checked());
}

TEST(StationRunStop, StopRightAfterRunRestoresTheStoppedColumn) {
  StationRig rig;
  rig.station->Initialise();
  rig.station->Programs()[4].Load({"NEWS.TXT"});
  rig.station->Programs()[4].SetCurrent("WX.TXT");
  rig.station->OnOK();
  const Panel& p = rig.panel;
  EXPECT_FALSE(p.run.Enabled());
  EXPECT_TRUE(p.stop.Enabled());
  EXPECT_TRUE(p.freq.ReadOnly());
  EXPECT_TRUE(p.callsign.ReadOnly());
  EXPECT_FALSE(p.rateRadios[3].Enabled());
  EXPECT_FALSE(p.modeRadios[1].Enabled());
  EXPECT_FALSE(rig.station->CanClose());
  rig.station->OnOK();  // a second Run while running does nothing
  // A channel switched on by the engine, then Stop.
  while (!rig.station->ChannelControls()[4].Available()) QCoreApplication::processEvents();
  rig.station->ChannelControls()[4].MarkOn();
  rig.Stop();
  ExpectStopped(p);
  EXPECT_TRUE(rig.station->CanClose());
  EXPECT_EQ(rig.station->Engine(), nullptr);
  for (int c = 0; c < 16; ++c) {
    EXPECT_FALSE(p.txOn[c].Checked()) << c;
    EXPECT_EQ(p.StatusIcon(c), STATUS_OFF) << c;
    EXPECT_EQ(rig.station->ChannelControls()[c].Status(), STATUS_OFF) << c;
    EXPECT_TRUE(rig.station->Programs()[c].Entries().isEmpty()) << c;
    EXPECT_TRUE(rig.station->Programs()[c].Current().isEmpty()) << c;
  }
  EXPECT_TRUE(rig.boxes.isEmpty()) << rig.boxes.join('|').toStdString();
}

// An engine that ends itself (here: a Card with no device) leaves the station as Stop
// would, with the error told and logged, ready for the next Run. Its channels were never
// set up, so its telnet ports never opened.
TEST(StationRunStop, AnEngineThatEndsItselfReturnsTheStationToStopped) {
  BusyPorts ports;
  StationRig rig(&ports);
  rig.station->Initialise();
  int stopped = 0;
  QObject::connect(rig.station.get(), &Station::stopped, [&] { ++stopped; });
  rig.panel.card.SetText("7");
  rig.station->OnOK();
  StationRig::WaitStopped(*rig.station);
  EXPECT_EQ(stopped, 1);
  EXPECT_TRUE(rig.station->LastRunFailed());
  EXPECT_EQ(rig.boxes, QStringList{"Device ID out of range"});
  EXPECT_TRUE(rig.LogFile().contains("09:30:00 > Device ID out of range"));
  EXPECT_TRUE(ports.opened.empty());
  ExpectStopped(rig.panel);
  for (int c = 0; c < 16; ++c) EXPECT_EQ(rig.panel.StatusIcon(c), STATUS_OFF) << c;
  rig.panel.card.SetText("-1 Auto");
  rig.station->OnOK();
  EXPECT_TRUE(rig.station->Running());
  EXPECT_FALSE(rig.station->LastRunFailed());
  rig.Stop();
  EXPECT_FALSE(rig.station->LastRunFailed());
}

// Run refuses a plan that would alias or stack the channels, with one message that names
// the channel; one that works badly runs, with its warnings in the log.
TEST(StationRunStop, RunChecksTheFrequencyPlan) {
  struct Case {
    const char* freq;
    const char* shift;
    int rate;
    const char* refusal;  // empty: runs
    QStringList warnings;
  };
  const Case cases[] = {
      {"", "100", 8000, "*Err Run - channel 1 at 0 Hz: channels must lie above 0 Hz and below 3970 Hz at 8000 samples per second", {}},
      {"5000", "200", 8000, "*Err Run - channel 1 at 5000 Hz: channels must lie above 0 Hz and below 3970 Hz at 8000 samples per second", {}},
      {"1000", "0", 8000, "*Err Run - Shift 0 puts all sixteen channels on one tone", {}},
      {"1000", "40", 22050, "", {"Warning: channels are 40 Hz apart, closer than the 60 Hz a BPSK31 signal takes: neighbours overlap"}},
      {"2000", "100", 8000, "", {"Warning: channels 12 to 16 (3100 to 3500 Hz) outside 200..3000 Hz, a transmitter's SSB passband"}},
      {"100", "200", 8000, "", {"Warning: channel 1 (100 Hz) outside 200..3000 Hz, a transmitter's SSB passband",
                                "Warning: channel 16 (3100 Hz) outside 200..3000 Hz, a transmitter's SSB passband"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.freq) + "/" + c.shift);
    StationRig rig;
    rig.station->Initialise();
    rig.panel.freq.SetText(c.freq);
    rig.panel.shift.SetText(c.shift);
    rig.station->OnSampleRateClicked(c.rate);
    rig.station->OnOK();
    QStringList logged;
    for (const QString& line : rig.LogFile()) logged << line.mid(11);
    if (*c.refusal) {
      EXPECT_FALSE(rig.station->Running());
      EXPECT_EQ(rig.boxes, QStringList{c.refusal});
      EXPECT_TRUE(logged.contains(c.refusal));
      ExpectStopped(rig.panel);
      continue;
    }
    EXPECT_TRUE(rig.station->Running());
    EXPECT_TRUE(rig.boxes.isEmpty());
    for (const QString& warning : c.warnings) EXPECT_TRUE(logged.contains(warning)) << warning.toStdString();
    rig.Stop();
  }
}

// The Run and Stop lines say what the station runs with.
TEST(StationRunStop, RunAndStopLogWhatTheStationRunsWith) {
  StationRig rig(nullptr, [](StationWiring& w) {
    w.cards = [] {
      return std::vector<OutputDeviceInfo>{{0, "pulse", "", 44100, true}, {1, "USB Audio CODEC", "", 48000, false}};
    };
  });
  StationOptions options;
  options.settings.operatorMode = MODE_QPSK;
  options.settings.sampleRate = 11025;
  options.freqText = "1200";
  options.shiftText = "150";
  options.pttText = "rts:/dev/ttyUSB0";
  rig.station->Initialise(options);
  rig.panel.pttMethod.SetCurSel(0);  // no key line for the test
  rig.panel.card.SetText("2");
  rig.station->OnOK();
  rig.Stop();
  const QString summary =
      "11025 Hz QPSK31, Freq 1200 Hz, Shift 150 Hz, drive 0.0 dB, Card 2 (USB Audio CODEC), PTT none, no telnet";
  EXPECT_TRUE(rig.LogFile().contains("09:30:00 > Run: " + summary)) << rig.LogFile().join('\n').toStdString();
  EXPECT_TRUE(rig.LogFile().contains("09:30:00 > Stop: " + summary));
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Save writes the master list as the window shows it; a Master.lst already there is
// replaced only on a yes, and the question never holds up the station.
TEST(StationMasterList, SaveWritesTheListAndAsksBeforeReplacingTheFile) {
  QStringList questions;
  std::vector<std::function<void(bool)>> answers;
  StationRig rig(nullptr, [&](StationWiring& w) {
    w.ask = [&](const QString& question, std::function<void(bool)> answer) {
      questions << question;
      answers.push_back(std::move(answer));
    };
  });
  rig.station->Initialise();
  const QString path = rig.dir.filePath("Master.lst");
  for (const char* line : {"$Start=1  // news", "$Wait=60", "$Wrap=1"}) {
    rig.panel.commandCombo.SetText(line);
    rig.station->OnAdd();
  }
  rig.station->OnSave();
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_EQ(FileBytes(path), "$Start=1  // news\n$Wait=60\n$Wrap=1\n");
  EXPECT_TRUE(rig.LogFile().contains("09:30:00 > Master list saved to Master.lst (3 lines)"));

  // Reloaded, the list has Reload's wait first; saved again, the file is as it was.
  rig.station->OnReload();
  ASSERT_EQ(rig.panel.masterList.GetText(0), MasterCommands::kWaitLine);
  rig.panel.masterList.SetCurSel(2);
  rig.station->OnDelete();  // the $Wait=60
  struct Answer {
    bool yes;
    QByteArray file;
  };
  for (const Answer& a : {Answer{false, "$Start=1  // news\n$Wait=60\n$Wrap=1\n"}, Answer{true, "$Start=1  // news\n$Wrap=1\n"}}) {
    rig.station->OnSave();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(questions.takeFirst(), "Replace Master.lst with the 2 lines of the master list?");
    rig.panel.masterList.AddString("$Stop=3");  // while the box is open: not saved
    answers.front()(a.yes);
    answers.clear();
    rig.panel.masterList.DeleteString(rig.panel.masterList.GetCount() - 1);
    EXPECT_EQ(FileBytes(path), a.file) << a.yes;
  }

  // A box answered after its station went: nothing happens.
  rig.station->OnSave();
  ASSERT_EQ(answers.size(), 1u);
  rig.station.reset();
  answers.front()(true);
  EXPECT_EQ(FileBytes(path), "$Start=1  // news\n$Wrap=1\n");
}

TEST(StationMasterList, ASaveThatFailsSaysWhy) {
  StationRig rig(nullptr, [](StationWiring& w) { w.ask = [](const QString&, std::function<void(bool)> yes) { yes(true); }; });
  rig.station->Initialise();
  ASSERT_TRUE(QDir(rig.dir.path()).mkdir("Master.lst"));  // nothing can replace it
  rig.panel.masterList.AddString("$Start=1");
  rig.station->OnSave();
  ASSERT_EQ(rig.boxes.size(), 1);
  EXPECT_TRUE(rig.boxes[0].startsWith("*Err Save Master.lst - ")) << rig.boxes[0].toStdString();
  EXPECT_TRUE(rig.LogFile().contains("09:30:00 > " + rig.boxes[0]));
  EXPECT_TRUE(QFileInfo(rig.dir.filePath("Master.lst")).isDir());
}

// The Card keeps a device's name: at Run the name finds the device under whatever number
// it has now, and the log says which; a name that finds none stops the Run.
TEST(StationRunStop, RunFindsTheCardByItsName) {
  const auto devices = [] {
    return std::vector<OutputDeviceInfo>{{0, "USB Audio CODEC: - (hw:3,0)", "ALSA", 48000, false},
                                         {1, "pulse", "ALSA", 44100, true}};
  };
  StationRig rig(nullptr, [&](StationWiring& w) { w.cards = devices; });
  rig.station->Initialise();
  EXPECT_EQ(rig.panel.card.Items(), (QStringList{"-1 Auto", "1 USB Audio CODEC: - (hw:3,0) [ALSA]", "2 pulse [ALSA]"}));
  rig.panel.card.SetText("4 USB Audio CODEC: - (hw:1,0) [ALSA]");
  rig.station->OnOK();
  ASSERT_TRUE(rig.station->Running());
  EXPECT_EQ(rig.station->RunConfig().deviceIndex, 0);
  EXPECT_EQ(rig.panel.card.Text(), "1 USB Audio CODEC: - (hw:3,0) [ALSA]");
  rig.Stop();
  const QStringList log = rig.LogFile();
  EXPECT_TRUE(log.contains("09:30:00 > Card '4 USB Audio CODEC: - (hw:1,0) [ALSA]' is device 1, USB Audio CODEC: - "
                           "(hw:3,0) [ALSA]"))
      << log.join('\n').toStdString();
  EXPECT_TRUE(log.join('\n').contains("Run: 8000 Hz BPSK31, Freq 1000 Hz, Shift 100 Hz, drive 0.0 dB, Card 1 USB Audio "
                                      "CODEC: - (hw:3,0) [ALSA], PTT none"));

  rig.panel.card.SetText("Behringer");
  rig.station->OnOK();
  EXPECT_FALSE(rig.station->Running());
  ASSERT_EQ(rig.boxes.size(), 1);
  EXPECT_EQ(rig.boxes[0], "*Err Run - Card 'Behringer' names no output device; the devices:\n"
                          "1 USB Audio CODEC: - (hw:3,0) [ALSA]\n2 pulse [ALSA]");
  EXPECT_EQ(rig.panel.card.Text(), "Behringer");
  ExpectStopped(rig.panel);
}

// A station that never got its call sign says so at every Run: the identification
// would name "None".
TEST(StationRunStop, RunWarnsOfTheDefaultCallsign) {
  const QString warning = "09:30:00 > Warning: no call sign set - the identification will send \"None\"";
  struct Case {
    const char* callsign;
    bool warned;
  };
  for (const Case c : {Case{"None", true}, Case{"N0CALL", false}, Case{"none", true}}) {
    SCOPED_TRACE(c.callsign);
    StationRig rig;
    rig.station->Initialise();
    rig.panel.callsign.SetText(c.callsign);
    rig.station->OnOK();
    rig.Stop();
    EXPECT_EQ(rig.LogFile().contains(warning), c.warned) << rig.LogFile().join('\n').toStdString();
  }
}

// The drive may change while the station runs: the next blocks go out at the new level,
// and the log says so.
TEST(StationRunStop, TheDriveReachesTheRunningEngine) {
  StationRig rig;
  StationOptions options;
  options.settings.driveDb = -6.0;
  options.settings.sampleRate = 44100;  // short blocks: the test is done sooner
  rig.station->Initialise(options);
  EXPECT_EQ(rig.panel.drive.Text(), "-6.0");
  rig.station->OnOK();
  ChannelControl& channel = rig.station->ChannelControls()[0];
  while (!channel.Available()) QCoreApplication::processEvents();
  channel.StartTransmission();  // idle reversals at a steady level
  auto peakOfNextBlocks = [&] {
    rig.station->Monitor().TakePeak();
    const std::uint64_t until = rig.station->Monitor().Published() + 3;
    while (rig.station->Monitor().Published() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return rig.station->Monitor().TakePeak();
  };
  peakOfNextBlocks();  // past the rise
  const int at6 = peakOfNextBlocks();
  rig.panel.drive.SetText("-12.0");
  peakOfNextBlocks();  // a block made before the change may still be on its way
  const int at12 = peakOfNextBlocks();
  EXPECT_NEAR(static_cast<double>(at12) / at6, std::pow(10.0, -6.0 / 20), 0.01);
  EXPECT_TRUE(rig.LogFile().contains("09:30:00 > Drive -12.0 dB"));
  rig.Stop();
  EXPECT_TRUE(rig.LogFile().join('\n').contains("drive -6.0 dB"));
}

// Stop asks the engine and returns; pressing it again while the engine plays out does
// nothing, and the station ends stopped once.
TEST(StationRunStop, AStopPressedWhileStoppingDoesNothing) {
  StationRig rig;
  rig.station->Initialise();
  int stopped = 0;
  QObject::connect(rig.station.get(), &Station::stopped, [&] { ++stopped; });
  rig.station->OnOK();
  rig.station->OnStop();
  EXPECT_TRUE(rig.station->Stopping());
  EXPECT_FALSE(rig.panel.stop.Enabled());
  EXPECT_FALSE(rig.panel.run.Enabled());
  EXPECT_FALSE(rig.station->CanClose());
  rig.station->OnStop();
  rig.station->OnOK();  // Run while stopping: nothing
  StationRig::WaitStopped(*rig.station);
  EXPECT_EQ(stopped, 1);
  EXPECT_FALSE(rig.station->Running());
  ExpectStopped(rig.panel);
}

TEST(StationRunStop, PortsThatFailAtRunAreNamedInOneMessageAndTransmissionGoesOn) {
  BusyPorts ports;
  StationRig rig(&ports);
  rig.station->Initialise();
  rig.station->OnOK();
  // They open once the engine has set up the channels.
  while (ports.opened.size() < 16 && rig.station->Running()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  std::vector<int> all(16);
  for (int c = 0; c < 16; ++c) all[c] = 6000 + c;
  EXPECT_EQ(ports.opened, all);
  ASSERT_EQ(rig.boxes.size(), 1);
  EXPECT_EQ(rig.boxes[0],
            "Error 98 in Opening Listen Port 6005\n"
            "Error 24 in Creating Listening Socket Port 6009\n"
            "\n\nInsufficient Resources available, these \nTelnet ports will not be available to users.");
  EXPECT_TRUE(rig.station->Running());
  EXPECT_FALSE(rig.station->EngineEnded());
  // The log has one line per failed port and the summary.
  const QStringList log = rig.LogFile();
  EXPECT_TRUE(log.contains("09:30:00 > Error 98 in Opening Listen Port 6005"));
  EXPECT_TRUE(log.contains("09:30:00 > Error 24 in Creating Listening Socket Port 6009"));
  EXPECT_TRUE(
      log.contains("09:30:00 > Insufficient Resources available, these Telnet ports will not be available to users."));
  rig.Stop();
  std::vector<int> channels(16);
  for (int c = 0; c < 16; ++c) channels[c] = c;
  EXPECT_EQ(ports.reset, channels);
}

}  // namespace
}  // namespace tarnvik

namespace tarnvik {
namespace {

TEST(StationMonitor, AMixThatClipsIsLoggedOncePerRun) {
  StationRig rig;
  rig.station->Initialise();
  rig.panel.settings.noiseAmplitude = 50000.0;  // far beyond 16 bits in every block
  std::uint64_t blocks = 0;
  QObject::connect(rig.station.get(), &Station::mixBlock, [&](const float*, int, int peak, bool clipped) {
    EXPECT_TRUE(clipped);
    EXPECT_GT(peak, 32767);
    ++blocks;
  });
  for (int run = 1; run <= 2; ++run) {
    rig.station->OnOK();
    QElapsedTimer timer;
    timer.start();
    const std::uint64_t until = blocks + 3;
    while (blocks < until && !timer.hasExpired(10000)) {
      rig.station->DrainEngineEvents();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QThread::msleep(2);
    }
    rig.Stop();
    EXPECT_EQ(rig.LogFile().filter(QRegularExpression("^09:30:00 > Output clipped: peak \\d{5,}$")).size(), run);
  }
  EXPECT_GE(rig.station->Monitor().ClippedBlocks(), 6u);
}

}  // namespace
}  // namespace tarnvik

namespace tarnvik {
namespace {

// A channel whose ring is full and whose backlog holds more (a long text going out, the
// operator's TX ON behind it): Stop, or a $KILL from the master list's clock tick, drops
// what waits, nothing reaches the channel from then on, and the station ends stopped.
TEST(StationRunStop, StopOrKillWithAFullQueueAndMoreWaiting) {
  for (const bool kill : {false, true}) {
    SCOPED_TRACE(kill ? "$KILL" : "Stop");
    StationRig rig;
    rig.station->Initialise();
    rig.station->OnOK();
    ChannelControl& channel = rig.station->ChannelControls()[0];
    while (!channel.Available()) QCoreApplication::processEvents();
    ASSERT_TRUE(channel.SendText(std::string(ChannelQueue::kCapacity + 1000, 'x')));
    EXPECT_GT(channel.Backlog(), 0u) << "the engine takes only a few slots' worth meanwhile";
    rig.panel.TxOnBox(0).SetChecked(true);
    rig.station->OnTxOnClicked(0);
    EXPECT_GE(channel.Backlog(), 4u) << "the switch-on waits behind the text";
    if (kill) {
      rig.panel.masterList.AddString("$KILL");
      rig.panel.enable.SetChecked(true);
      rig.clock.Advance(1000);
      EXPECT_EQ(rig.panel.masterList.GetCount(), 0);
    } else {
      rig.station->OnStop();
    }
    EXPECT_TRUE(rig.station->Stopping());
    EXPECT_FALSE(channel.Available());
    EXPECT_EQ(channel.Backlog(), 0u);
    EXPECT_FALSE(channel.SendText("late"));
    EXPECT_EQ(channel.Backlog(), 0u);
    StationRig::WaitStopped(*rig.station);
    ExpectStopped(rig.panel);
    EXPECT_FALSE(rig.panel.TxOnBox(0).Checked());
    EXPECT_EQ(rig.panel.StatusIcon(0), STATUS_OFF);
  }
}

}  // namespace
}  // namespace tarnvik

namespace tarnvik {
namespace {

void WritePlanFile(const StationRig& rig, const QByteArray& text) {
  QFile file(rig.dir.filePath(ChannelPlanModel::kFileName));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

QString PlanFileText(const StationRig& rig) {
  QFile file(rig.dir.filePath(ChannelPlanModel::kFileName));
  return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

const char* const kRunLine =
    "09:30:00 > Run: 8000 Hz BPSK31, Freq 1000 Hz, Shift 100 Hz, drive 0.0 dB, Card -1 Auto (the default output), "
    "PTT none, no telnet";

// ChannelPlan.ini is read at start-up and again at Run, so an edit of the file is taken;
// edits in the window not saved yet win over the file.
TEST(StationPlan, TheFileIsReadAtStartUpAndAgainAtRun) {
  StationRig rig;
  WritePlanFile(rig, "2 QPSK63 1250 -6 on\n5 PSK250 1400\n");
  rig.station->Initialise();
  EXPECT_EQ(rig.station->Plan().LineCount(), 1);
  EXPECT_TRUE(rig.LogFile().contains("09:30:00 > *Err ChannelPlan.ini line 2: unknown mode PSK250 (BPSK31, QPSK31, "
                                     "BPSK63, QPSK63, BPSK125, QPSK125 or CW) - skipped"))
      << rig.LogFile().join('\n').toStdString();

  WritePlanFile(rig, "2 CW 1250\n3 bpsk125 2050 -3 on\n");
  rig.station->OnOK();
  ASSERT_TRUE(rig.station->Running());
  const auto& run = rig.station->RunConfig().channels;
  EXPECT_EQ(run[1].mode, MODE_CW);
  EXPECT_EQ(run[1].frequency, 1250.0);
  EXPECT_EQ(run[2].mode, MODE_BPSK125);
  EXPECT_EQ(run[2].levelDb, -3.0);
  EXPECT_TRUE(run[2].rsid);
  EXPECT_EQ(run[3].frequency, 1300.0) << "by the rule";
  EXPECT_EQ(run[3].mode, MODE_BPSK);
  // Every way of switching a channel on takes its run's mode, and the engine's channel too.
  for (int c = 0; c < kChannelCount; ++c) {
    EXPECT_EQ(rig.station->ChannelControls()[c].Run().homeMode, run[c].mode) << c;
    EXPECT_EQ(rig.station->ChannelControls()[c].Run().rsid, run[c].rsid) << c;
  }
  while (!rig.station->ChannelControls()[2].Available()) QCoreApplication::processEvents();
  EXPECT_EQ(rig.station->Engine()->Channel(1)->HomeMode(), MODE_CW);
  EXPECT_EQ(rig.station->Engine()->Channel(2)->HomeMode(), MODE_BPSK125);
  rig.Stop();
  EXPECT_TRUE(rig.LogFile().contains(QString(kRunLine) + ", plan: ChannelPlan.ini, 2 lines"))
      << rig.LogFile().join('\n').toStdString();

  // An edit in the window not saved: Run takes it, not the file.
  WritePlanFile(rig, "2 QPSK31 1250\n");
  ASSERT_TRUE(rig.station->Plan().SetLine(2, std::nullopt));
  rig.station->OnOK();
  EXPECT_EQ(rig.station->RunConfig().channels[1].mode, MODE_CW);
  EXPECT_EQ(rig.station->RunConfig().channels[2].frequency, 1200.0);
  rig.Stop();
  EXPECT_TRUE(rig.LogFile().contains(QString(kRunLine) + ", plan: 1 line not saved"));

  rig.station->OnReloadPlan();
  EXPECT_EQ(rig.station->Plan().Line(1)->mode, MODE_QPSK);
  EXPECT_FALSE(rig.station->Plan().Unsaved());
  EXPECT_EQ(rig.LogFile().last(), "09:30:00 > Channel plan read: ChannelPlan.ini, 1 line");
  EXPECT_TRUE(rig.boxes.isEmpty());
}

// Run checks every channel with its own signal's width: a plan that cannot work is
// refused naming the channel, overlapping neighbours are named by both numbers.
TEST(StationPlan, RunChecksEachChannelWithItsOwnWidth) {
  QByteArray spread = "1 BPSK31 1000\n";
  for (int n = 2; n <= 16; ++n) spread += QByteArray::number(n) + " BPSK63 " + QByteArray::number(1000 + 120 * (n - 1)) + "\n";
  struct Case {
    const char* name;
    QByteArray file;
    const char* shift;
    const char* refusal;  // empty: runs
    QStringList warnings;
  };
  const Case cases[] = {
      {"above the band", "4 BPSK31 5000\n", "100",
       "*Err Run - channel 4 at 5000 Hz: channels must lie above 0 Hz and below 3970 Hz at 8000 samples per second", {}},
      {"wide enough to fold back", "16 BPSK125 3900\n", "100",
       "*Err Run - channel 16 at 3900 Hz: channels must lie above 0 Hz and below 3880 Hz at 8000 samples per second", {}},
      {"on another's tone", "16 CW 1000\n", "100", "*Err Run - channels 1 and 16 both at 1000 Hz: two signals on one tone",
       {}},
      {"a wide channel between two", "2 BPSK125 1100\n", "100", "",
       {"Warning: channels 1 and 2 are 100 Hz apart, closer than the 150 Hz their BPSK31 and BPSK125 signals take: "
        "they overlap",
        "Warning: channels 2 and 3 are 100 Hz apart, closer than the 150 Hz their BPSK125 and BPSK31 signals take: "
        "they overlap"}},
      {"every channel its own tone under Shift 0", spread, "0", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StationRig rig;
    WritePlanFile(rig, c.file);
    rig.station->Initialise();
    rig.panel.shift.SetText(c.shift);
    rig.station->OnOK();
    QStringList logged;
    for (const QString& line : rig.LogFile()) logged << line.mid(11);
    if (*c.refusal) {
      EXPECT_FALSE(rig.station->Running());
      EXPECT_EQ(rig.boxes, QStringList{c.refusal});
      EXPECT_FALSE(rig.station->Plan().Running());
      continue;
    }
    ASSERT_TRUE(rig.station->Running());
    EXPECT_TRUE(rig.boxes.isEmpty()) << rig.boxes.join('|').toStdString();
    EXPECT_EQ(logged.filter("Warning: channels").size(), c.warnings.size()) << logged.join('\n').toStdString();
    for (const QString& warning : c.warnings) EXPECT_TRUE(logged.contains(warning)) << warning.toStdString();
    rig.Stop();
  }
}

// The window's Save writes the plan; while running the plan is locked and neither Save
// nor Reload does anything.
TEST(StationPlan, SaveWritesThePlanAndTheRunLocksIt) {
  StationRig rig;
  rig.station->Initialise();
  ChannelPlanModel& plan = rig.station->Plan();
  ASSERT_TRUE(plan.SetLine(2, ChannelPlan{MODE_BPSK63, 1250, -3, true}));
  rig.station->OnSavePlan();
  EXPECT_TRUE(PlanFileText(rig).endsWith("\n3 BPSK63 1250 -3 on\n")) << PlanFileText(rig).toStdString();
  EXPECT_FALSE(plan.Unsaved());
  EXPECT_EQ(rig.LogFile().last(), "09:30:00 > Channel plan saved: ChannelPlan.ini, 1 line");

  rig.station->OnOK();
  ASSERT_TRUE(rig.station->Running());
  EXPECT_TRUE(plan.Running());
  EXPECT_FALSE(plan.SetLine(2, std::nullopt));
  QFile::remove(rig.dir.filePath(ChannelPlanModel::kFileName));
  const int lines = rig.LogFile().size();
  rig.station->OnSavePlan();
  rig.station->OnReloadPlan();
  EXPECT_FALSE(QFile::exists(rig.dir.filePath(ChannelPlanModel::kFileName)));
  EXPECT_EQ(rig.LogFile().size(), lines);
  rig.Stop();
  EXPECT_FALSE(plan.Running());

  // A file that cannot be written: the operator is told.
  ASSERT_TRUE(QDir(rig.dir.path()).mkdir(ChannelPlanModel::kFileName));
  ASSERT_TRUE(plan.SetLine(2, std::nullopt));
  rig.station->OnSavePlan();
  ASSERT_EQ(rig.boxes.size(), 1);
  EXPECT_TRUE(rig.boxes[0].startsWith("*Err ChannelPlan.ini not saved: ")) << rig.boxes[0].toStdString();
  EXPECT_TRUE(plan.Unsaved());
}

}  // namespace
}  // namespace tarnvik
