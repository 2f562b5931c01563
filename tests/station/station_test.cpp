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

// A stopped station, as the window's controls follow it (the window tests hold the
// controls to the model).
void ExpectStopped(StationAssembly& station) {
  EXPECT_EQ(station.Model().RunPhase(), StationModel::Phase::kStopped);
  EXPECT_FALSE(station.Model().CardInUse());
  EXPECT_FALSE(station.Model().Master().Running());
  EXPECT_TRUE(station.CanClose());
}

TEST(StationStartUp, AFirstStartMakesTheDirectoriesAndSetsEveryDefault) {
  StationRig rig;
  rig.station->Initialise();
  for (int n = 1; n <= 16; ++n) EXPECT_TRUE(QDir(rig.dir.filePath(QString("Channel-%1").arg(n))).exists()) << n;
  EXPECT_TRUE(QDir(rig.dir.filePath("Log")).exists());
  const StationModel& m = rig.Model();
  EXPECT_TRUE(m.Master().Lines().isEmpty());
  // The missing master list is the one line of the first start, and no error.
  EXPECT_EQ(rig.station->Log().Recent(), QStringList{"09:30:00 > No Master.lst in the station: the master script is empty"});
  EXPECT_EQ(rig.LogFile(), rig.station->Log().Recent());
  EXPECT_EQ(m.Callsign(), "None");
  EXPECT_EQ(m.FreqText(), "1000");
  EXPECT_EQ(m.ShiftText(), "100");
  EXPECT_EQ(m.CardText(), "-1 Auto");
  EXPECT_EQ(m.Cards(), (QStringList{"-1 Auto", "1", "2", "3", "4"}));
  EXPECT_EQ(m.Settings().sampleRate, 8000);
  EXPECT_EQ(m.Settings().operatorMode, MODE_BPSK);
  EXPECT_EQ(m.Settings().noiseFiltered, 1);
  EXPECT_DOUBLE_EQ(m.Settings().noiseAmplitude, 4.739);
  EXPECT_FALSE(m.MasterEnabled());
  for (int c = 0; c < 16; ++c) EXPECT_EQ(m.Status(c), STATUS_OFF);
  ExpectStopped(*rig.station);
  EXPECT_TRUE(rig.boxes.isEmpty());
  // The clock timer shows the time from its first second on.
  rig.clock.Advance(1000);
  EXPECT_EQ(m.ClockText(), "Fri Dec 18 09:30:01 2026");
}

TEST(StationStartUp, ASecondStartInTheSameDirectoryReadsTheMasterList) {
  StationRig rig;
  rig.station->Initialise();
  QFile master(rig.dir.filePath("Master.lst"));
  ASSERT_TRUE(master.open(QIODevice::WriteOnly));
  master.write("$Start=1\r\n\r\n$Wait=60 // a minute\n");
  master.close();
  DrivenClock clock(rig.clock.Now());
  StationWiring wiring;
  wiring.files = rig.files;
  wiring.messageBox = [&](const QString& text, bool) { rig.boxes << text; };
  StationAssembly again(clock, std::move(wiring));
  again.Initialise();
  EXPECT_EQ(again.Model().Master().Lines(), (QStringList{"$Start=1", "", "$Wait=60 // a minute"}));
  EXPECT_TRUE(again.Log().Recent().isEmpty());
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
  const StationModel& m = rig.Model();
  EXPECT_EQ(m.FreqText(), "1500");
  EXPECT_EQ(m.Settings().sampleRate, 22050);
  EXPECT_EQ(m.Settings().noiseFiltered, 1);  // an initial value, not a click
  EXPECT_EQ(m.Settings().operatorMode, MODE_CW);
  EXPECT_EQ(m.Settings().callsign, "N0CALL");
  EXPECT_EQ(m.CardText(), "2");
  EXPECT_DOUBLE_EQ(m.Settings().noiseAmplitude, 473.9);
  EXPECT_EQ(m.Settings().banHours, 6);
}

// Headers name the station with ^C: the CWID call sign as the window has it when the
// header is read.
TEST(StationSettings, TheCallsignMacroIsTheCwidCallsign) {
  StationRig rig;
  StationOptions options;
  options.settings.callsign = "N0CALL";
  rig.station->Initialise(options);
  EXPECT_EQ(rig.station->Macros().Expand("QST de ^C"), "QST de N0CALL");
  rig.Model().SetCallsign("dl1abc/p");
  EXPECT_EQ(rig.station->Macros().Expand("QST de ^C"), "QST de DL1ABC/P");
}

TEST(StationSettings, ARateClickLeavesTheNoiseWhiteUntilRestart) {
  StationRig rig;
  rig.station->Initialise();
  rig.station->OnSampleRateClicked(22050);
  rig.station->OnSampleRateClicked(8000);
  EXPECT_EQ(rig.Model().Settings().sampleRate, 8000);
  EXPECT_EQ(rig.Model().Settings().noiseFiltered, 0);
  rig.station->OnModeClicked(MODE_QPSK);
  EXPECT_EQ(rig.Model().Settings().operatorMode, MODE_QPSK);
  EXPECT_EQ(rig.station->Plan().RuleLine(3).mode, MODE_QPSK) << "the plan's rule follows the mode";
}

TEST(StationRunStop, StopRightAfterRunRestoresTheStoppedColumn) {
  StationRig rig;
  rig.station->Initialise();
  rig.station->Programs()[4].Load({"NEWS.TXT"});
  rig.station->Programs()[4].SetNext("WX.TXT");
  rig.station->OnRun();
  EXPECT_EQ(rig.Model().RunPhase(), StationModel::Phase::kRunning);
  EXPECT_TRUE(rig.Model().Master().Running());
  EXPECT_FALSE(rig.station->CanClose());
  rig.station->OnRun();  // a second Run while running does nothing
  // A channel switched on by the engine, then Stop.
  while (!rig.station->ChannelControls()[4].Available()) QCoreApplication::processEvents();
  rig.station->ChannelControls()[4].MarkOn();
  rig.Stop();
  ExpectStopped(*rig.station);
  EXPECT_EQ(rig.station->Engine(), nullptr);
  for (int c = 0; c < 16; ++c) {
    EXPECT_FALSE(rig.Model().TxOn(c)) << c;
    EXPECT_EQ(rig.Model().Status(c), STATUS_OFF) << c;
    EXPECT_EQ(rig.station->ChannelControls()[c].Status(), STATUS_OFF) << c;
    EXPECT_TRUE(rig.station->Programs()[c].Entries().isEmpty()) << c;
    EXPECT_TRUE(rig.station->Programs()[c].Next().isEmpty()) << c;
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
  QObject::connect(&rig.station->Core(), &Station::stopped, [&] { ++stopped; });
  rig.Model().SetCardText("7");
  rig.station->OnRun();
  StationRig::WaitStopped(*rig.station);
  EXPECT_EQ(stopped, 1);
  EXPECT_TRUE(rig.station->LastRunFailed());
  EXPECT_EQ(rig.boxes, QStringList{"Device ID out of range"});
  EXPECT_TRUE(rig.LogFile().contains("09:30:00 > Device ID out of range"));
  EXPECT_TRUE(ports.opened.empty());
  ExpectStopped(*rig.station);
  for (int c = 0; c < 16; ++c) EXPECT_EQ(rig.Model().Status(c), STATUS_OFF) << c;
  rig.Model().SetCardText("-1 Auto");
  rig.station->OnRun();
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
    rig.Model().SetFreqText(c.freq);
    rig.Model().SetShiftText(c.shift);
    rig.station->OnSampleRateClicked(c.rate);
    rig.station->OnRun();
    QStringList logged;
    for (const QString& line : rig.LogFile()) logged << line.mid(11);
    if (*c.refusal) {
      EXPECT_FALSE(rig.station->Running());
      EXPECT_EQ(rig.boxes, QStringList{c.refusal});
      EXPECT_TRUE(logged.contains(c.refusal));
      ExpectStopped(*rig.station);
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
  rig.Model().SetPtt(PttFields{});  // no key line for the test
  rig.Model().SetCardText("2");
  rig.station->OnRun();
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

// Save writes the master script as loaded and edited; a Master.lst already there is
// replaced only on a yes, and the question never holds up the station.
TEST(StationMasterList, SaveWritesTheScriptAndAsksBeforeReplacingTheFile) {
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
  MasterScript& script = rig.Model().Master();
  for (const char* line : {"$Start=1  // news", "$Wait=60", "$Wrap=1"}) script.Insert(-1, line);
  rig.station->OnSave();
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_EQ(FileBytes(path), "$Start=1  // news\n$Wait=60\n$Wrap=1\n");
  EXPECT_TRUE(rig.LogFile().contains("09:30:00 > Master list saved to Master.lst (3 lines)"));

  // Reloaded, the script is the file's; saved again, the file is as it was.
  rig.station->OnReload();
  ASSERT_EQ(script.Lines(), (QStringList{"$Start=1  // news", "$Wait=60", "$Wrap=1"}));
  script.Remove(1);  // the $Wait=60
  struct Answer {
    bool yes;
    QByteArray file;
  };
  for (const Answer& a : {Answer{false, "$Start=1  // news\n$Wait=60\n$Wrap=1\n"}, Answer{true, "$Start=1  // news\n$Wrap=1\n"}}) {
    rig.station->OnSave();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(questions.takeFirst(), "Replace Master.lst with the 2 lines of the master list?");
    script.Insert(-1, "$Stop=3");  // while the box is open: not saved
    answers.front()(a.yes);
    answers.clear();
    script.Remove(static_cast<int>(script.Lines().size()) - 1);
    EXPECT_EQ(FileBytes(path), a.file) << a.yes;
  }

  // A box answered after its station went: nothing happens.
  rig.station->OnSave();
  ASSERT_EQ(answers.size(), 1u);
  rig.station.reset();
  answers.front()(true);
  EXPECT_EQ(FileBytes(path), "$Start=1  // news\n$Wrap=1\n");
}

// A run once ate the master list: its lines were consumed and a relative wait became an
// absolute $Time, so Save after a run wrote what was left, and Run after Stop went on
// from the half-used list. The script now survives every run, and each Run starts it
// from its first line.
TEST(StationMasterList, TheScriptSurvivesARunAndEachRunStartsItFromItsTop) {
  StationRig rig(nullptr, [](StationWiring& w) { w.ask = [](const QString&, std::function<void(bool)> yes) { yes(true); }; });
  const QByteArray file = "$Start=1 // bulletins\n\n$Wait=20\n$Wrap=1\n";
  rig.WriteFile("Master.lst", file);
  rig.WriteFile("Channel-1/schedule.lst", "");
  rig.station->Initialise();
  rig.Model().SetMasterEnabled(true);
  MasterScript& script = rig.Model().Master();
  rig.station->OnRun();
  EXPECT_TRUE(rig.LogFile().contains("09:30:00 > Master list starts from its first line (4 lines)"))
      << rig.LogFile().join('\n').toStdString();
  while (!rig.station->ChannelControls()[0].Available()) QCoreApplication::processEvents();
  // The wait for load, then $Start=1; then the wait holds the script.
  for (int s = 0; s < 9; ++s) rig.clock.Advance(1000);
  EXPECT_TRUE(rig.Model().TxOn(0));
  ASSERT_TRUE(script.Held());
  EXPECT_TRUE(script.View().first().startsWith("$Time=12/18/2026,09:30:29")) << script.View().first().toStdString();
  EXPECT_EQ(script.View().mid(1), (QStringList{"$Wrap=1"})) << "while running: what is still to come";
  rig.Stop();
  EXPECT_EQ(script.View(), (QStringList{"$Start=1 // bulletins", "", "$Wait=20", "$Wrap=1"}))
      << "stopped: the whole script again";
  rig.station->OnSave();
  EXPECT_EQ(FileBytes(rig.dir.filePath("Master.lst")), file);

  rig.station->OnRun();
  EXPECT_EQ(rig.LogFile().filter("Master list starts from its first line (4 lines)").size(), 2);
  EXPECT_EQ(script.Next(), MasterScript::kWaitLine);
  EXPECT_FALSE(script.Held());
  rig.Stop();
}

TEST(StationMasterList, ASaveThatFailsSaysWhy) {
  StationRig rig(nullptr, [](StationWiring& w) { w.ask = [](const QString&, std::function<void(bool)> yes) { yes(true); }; });
  rig.station->Initialise();
  ASSERT_TRUE(QDir(rig.dir.path()).mkdir("Master.lst"));  // nothing can replace it
  rig.Model().Master().Insert(-1, "$Start=1");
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
  EXPECT_EQ(rig.Model().Cards(), (QStringList{"-1 Auto", "1 USB Audio CODEC: - (hw:3,0) [ALSA]", "2 pulse [ALSA]"}));
  rig.Model().SetCardText("4 USB Audio CODEC: - (hw:1,0) [ALSA]");
  rig.station->OnRun();
  ASSERT_TRUE(rig.station->Running());
  EXPECT_EQ(rig.station->Core().RunConfig().deviceIndex, 0);
  EXPECT_EQ(rig.Model().CardText(), "1 USB Audio CODEC: - (hw:3,0) [ALSA]");
  rig.Stop();
  const QStringList log = rig.LogFile();
  EXPECT_TRUE(log.contains("09:30:00 > Card '4 USB Audio CODEC: - (hw:1,0) [ALSA]' is device 1, USB Audio CODEC: - "
                           "(hw:3,0) [ALSA]"))
      << log.join('\n').toStdString();
  EXPECT_TRUE(log.join('\n').contains("Run: 8000 Hz BPSK31, Freq 1000 Hz, Shift 100 Hz, drive 0.0 dB, Card 1 USB Audio "
                                      "CODEC: - (hw:3,0) [ALSA], PTT none"));

  rig.Model().SetCardText("Behringer");
  rig.station->OnRun();
  EXPECT_FALSE(rig.station->Running());
  ASSERT_EQ(rig.boxes.size(), 1);
  EXPECT_EQ(rig.boxes[0], "*Err Run - Card 'Behringer' names no output device; the devices:\n"
                          "1 USB Audio CODEC: - (hw:3,0) [ALSA]\n2 pulse [ALSA]");
  EXPECT_EQ(rig.Model().CardText(), "Behringer");
  ExpectStopped(*rig.station);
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
    rig.Model().SetCallsign(c.callsign);
    rig.station->OnRun();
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
  EXPECT_EQ(rig.Model().Settings().driveDb, -6.0);
  rig.station->OnRun();
  ChannelControl& channel = rig.station->ChannelControls()[0];
  while (!channel.Available()) QCoreApplication::processEvents();
  channel.StartTransmission();  // idle reversals at a steady level
  auto peakOfNextBlocks = [&] {
    rig.station->Core().Monitor().TakePeak();
    const std::uint64_t until = rig.station->Core().Monitor().Published() + 3;
    while (rig.station->Core().Monitor().Published() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return rig.station->Core().Monitor().TakePeak();
  };
  peakOfNextBlocks();  // past the rise
  const int at6 = peakOfNextBlocks();
  rig.Model().SetDrive(-12.0);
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
  QObject::connect(&rig.station->Core(), &Station::stopped, [&] { ++stopped; });
  rig.station->OnRun();
  rig.station->OnStop();
  EXPECT_TRUE(rig.station->Stopping());
  EXPECT_EQ(rig.Model().RunPhase(), StationModel::Phase::kStopping);
  EXPECT_FALSE(rig.station->CanClose());
  rig.station->OnStop();
  rig.station->OnRun();  // Run while stopping: nothing
  StationRig::WaitStopped(*rig.station);
  EXPECT_EQ(stopped, 1);
  EXPECT_FALSE(rig.station->Running());
  ExpectStopped(*rig.station);
}

TEST(StationRunStop, PortsThatFailAtRunAreNamedInOneMessageAndTransmissionGoesOn) {
  BusyPorts ports;
  StationRig rig(&ports);
  rig.station->Initialise();
  rig.station->OnRun();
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
  OperatorSettings loud = rig.Model().Settings();
  loud.noiseAmplitude = 50000.0;  // far beyond 16 bits in every block
  rig.Model().SetSettings(loud);
  std::uint64_t blocks = 0;
  QObject::connect(&rig.station->Core(), &Station::mixBlock, [&](const float*, int, int peak, bool clipped) {
    EXPECT_TRUE(clipped);
    EXPECT_GT(peak, 32767);
    ++blocks;
  });
  for (int run = 1; run <= 2; ++run) {
    rig.station->OnRun();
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
  EXPECT_GE(rig.station->Core().Monitor().ClippedBlocks(), 6u);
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
    rig.station->OnRun();
    ChannelControl& channel = rig.station->ChannelControls()[0];
    while (!channel.Available()) QCoreApplication::processEvents();
    ASSERT_TRUE(channel.SendText(std::string(ChannelQueue::kCapacity + 1000, 'x')));
    EXPECT_GT(channel.Backlog(), 0u) << "the engine takes only a few slots' worth meanwhile";
    rig.station->OnTxOnClicked(0, true);
    EXPECT_GE(channel.Backlog(), 4u) << "the switch-on waits behind the text";
    if (kill) {
      rig.Model().Master().Load({"$KILL"}, false);
      rig.Model().SetMasterEnabled(true);
      rig.clock.Advance(1000);
      EXPECT_FALSE(rig.Model().Master().HasNext());
      EXPECT_EQ(rig.Model().Master().Lines(), QStringList{"$KILL"}) << "the script stays";
    } else {
      rig.station->OnStop();
    }
    EXPECT_TRUE(rig.station->Stopping());
    EXPECT_FALSE(channel.Available());
    EXPECT_EQ(channel.Backlog(), 0u);
    EXPECT_FALSE(channel.SendText("late"));
    EXPECT_EQ(channel.Backlog(), 0u);
    StationRig::WaitStopped(*rig.station);
    ExpectStopped(*rig.station);
    EXPECT_FALSE(rig.Model().TxOn(0));
    EXPECT_EQ(rig.Model().Status(0), STATUS_OFF);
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
  rig.station->OnRun();
  ASSERT_TRUE(rig.station->Running());
  const auto& run = rig.station->Core().RunConfig().channels;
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
  rig.station->OnRun();
  EXPECT_EQ(rig.station->Core().RunConfig().channels[1].mode, MODE_CW);
  EXPECT_EQ(rig.station->Core().RunConfig().channels[2].frequency, 1200.0);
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
      {"on another's tone", "16 CW 1000\n", "100",
       "*Err Run - channels 1 and 16 both at 1000 Hz: two signals on one tone (channel 1 has no line in the channel "
       "plan and takes its tone from the Freq/Shift rule, 1000 + 0 x 100 Hz)",
       {}},
      {"on the tone the rule gives another", "3 BPSK31 1400\n", "100",
       "*Err Run - channels 3 and 5 both at 1400 Hz: two signals on one tone (channel 5 has no line in the channel "
       "plan and takes its tone from the Freq/Shift rule, 1000 + 4 x 100 Hz)",
       {}},
      {"two lines on one tone", "3 BPSK31 1400\n5 CW 1400\n", "100",
       "*Err Run - channels 3 and 5 both at 1400 Hz: two signals on one tone", {}},
      {"the rule beyond the top", "1 BPSK31 1000\n", "200",
       "*Err Run - channel 16 at 4000 Hz: channels must lie above 0 Hz and below 3970 Hz at 8000 samples per second "
       "(channel 16 has no line in the channel plan and takes its tone from the Freq/Shift rule, 1000 + 15 x 200 Hz)",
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
    rig.Model().SetShiftText(c.shift);
    rig.station->OnRun();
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

  rig.station->OnRun();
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
