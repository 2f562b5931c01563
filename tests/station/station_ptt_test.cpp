/*
 * Runs a whole station with replaceable key lines and checks when the transmitter is keyed and
 * unkeyed. The wiring's pttLines factory hands the station a line that notes its steps in a
 * KeyRecord owned by the test, which is read after the station has dropped the line. Each test
 * starts a run with OnRun, pumps engine events until the log shows the expected line, and then
 * compares the steps, log lines and message boxes. Both ordinary stops and failures are covered:
 * an audio error, a missing port and a bad setting.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <mutex>

#include "fake_sink.h"
#include "ptt/hamlib_ptt.h"
#include "ptt/serial_line_ptt.h"
#include "station_rig.h"

namespace tarnvik {
namespace {

// What a key line went through, kept beyond the line's life (the station drops it at Stop).
struct KeyRecord {
  // Lets a key line add steps on one thread while the test reads them on another.
  std::mutex mutex;
  std::vector<std::string> steps;
  void Add(std::string step) {
    std::lock_guard lock(mutex);
    steps.push_back(std::move(step));
  }
  // Returns a copy made under the lock, so the caller can compare it while further steps arrive.
  std::vector<std::string> Steps() {
    std::lock_guard lock(mutex);
    return steps;
  }
};

// The real dummy rig, with what the rig itself reports after each call.
class ReadBackLine : public PttLine {
 public:
  // The record is held by reference and has to outlive the line, so the tests declare it before
  // the rig.
  explicit ReadBackLine(KeyRecord& record) : record_(record) {}
  bool Key(bool on, std::string& error) override {
    const bool ok = rig_.Key(on, error);
    bool keyed = false;
    std::string why;
    // Asked after every call, because Key's own result says only whether the call worked. Unkeying
    // also closes the rig, so the read then fails and the step becomes "off, rig closed".
    const bool read = rig_.ReadBack(keyed, why);
    record_.Add(std::string(on ? "on" : "off") + (ok ? "" : " failed") +
                (read ? (keyed ? ", rig keyed" : ", rig unkeyed") : ", rig closed"));
    return ok;
  }
  bool Keyed() const override { return rig_.Keyed(); }
  std::string Describe() const override { return rig_.Describe(); }

 private:
  // Model 1 is Hamlib's dummy rig, which needs no port or speed.
  HamlibPtt rig_{1, "", 0};
  KeyRecord& record_;
};

// A serial port's modem lines as the station drives them.
class RecordedLines : public ModemLines {
 public:
  explicit RecordedLines(KeyRecord& record) : record_(record) {}
  // No device is opened, so the port names in the tests need not exist on the machine.
  bool Open(const std::string& port, std::string&) override {
    record_.Add("open " + port);
    return true;
  }
  bool Set(Line line, bool on, std::string&) override {
    record_.Add(std::string(line == kRts ? "RTS " : "DTR ") + (on ? "high" : "low"));
    return true;
  }
  void Close() override { record_.Add("close"); }

 private:
  KeyRecord& record_;
};

// The engine's events reach the log only when they are drained, so each round drains first and
// then looks in the file. False means the time ran out.
bool WaitForLog(StationRig& rig, const QString& line, int ms = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!timer.hasExpired(ms)) {
    rig.station->DrainEngineEvents();
    if (rig.LogFile().filter(line).size() > 0) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
  return false;
}

// Counts the lines that contain the text, so a shorter text such as "PTT off" covers every kind of
// key line.
int CountLog(StationRig& rig, const QString& text) { return static_cast<int>(rig.LogFile().filter(text).size()); }

TEST(StationPtt, TheDummyRigIsKeyedAfterRunAndUnkeyedAfterStop) {
  KeyRecord record;
  StationRig rig(nullptr, [&](StationWiring& w) {
    // The parsed setting is ignored here: whatever the options say, the station gets the recording
    // dummy.
    w.pttLines = [&](const PttSetting&) { return std::make_unique<ReadBackLine>(record); };
  });
  StationOptions options;
  options.pttText = "hamlib:1:";
  rig.station->Initialise(options);
  EXPECT_EQ(rig.Model().Ptt().method, 2);  // Hamlib
  EXPECT_EQ(rig.Model().Ptt().rig, "1");
  rig.station->OnRun();
  ASSERT_TRUE(WaitForLog(rig, "PTT on (Hamlib rig 1)")) << rig.LogFile().join('|').toStdString();
  EXPECT_EQ(record.Steps(), std::vector<std::string>{"on, rig keyed"});
  // The key fields are the window's to lock while running.
  EXPECT_EQ(rig.Model().RunPhase(), StationModel::Phase::kRunning);
  rig.Stop();
  // The whole list is compared, so a second keying or unkeying would fail the test as surely as a
  // missing one.
  EXPECT_EQ(record.Steps(), (std::vector<std::string>{"on, rig keyed", "off, rig closed"}));
  EXPECT_EQ(CountLog(rig, "PTT off (Hamlib rig 1)"), 1);
  EXPECT_EQ(rig.Model().RunPhase(), StationModel::Phase::kStopped);
  EXPECT_TRUE(rig.boxes.isEmpty()) << rig.boxes.join('|').toStdString();
}

TEST(StationPtt, ARunEndingOnAnAudioErrorUnkeysTheRig) {
  KeyRecord record;
  testkit::FakeSink::Shared dev;  // nobody plays it: the buffers time out
  StationRig rig(nullptr, [&](StationWiring& w) {
    w.output = [&dev] { return std::make_unique<testkit::FakeSink>(dev); };
    w.pttLines = [&](const PttSetting&) { return std::make_unique<ReadBackLine>(record); };
  });
  StationOptions options;
  options.pttText = "hamlib:1:";
  rig.station->Initialise(options);
  rig.station->OnRun();
  ASSERT_TRUE(WaitForLog(rig, "PTT off (Hamlib rig 1)"));
  // The unkey is part of the release; the station is back to stopped just after it.
  QElapsedTimer timer;
  timer.start();
  while (rig.station->Running() && !timer.hasExpired(5000)) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_FALSE(rig.station->Running());
  EXPECT_TRUE(rig.station->LastRunFailed());
  // The same two steps as after an ordinary Stop: the error path must release the rig as well.
  EXPECT_EQ(record.Steps(), (std::vector<std::string>{"on, rig keyed", "off, rig closed"}));
  EXPECT_EQ(rig.boxes, QStringList{"Timed out waiting for output buffers"});
  rig.Stop();
  // Stop comes after the run has already ended by itself and must not unkey a second time.
  EXPECT_EQ(CountLog(rig, "PTT off"), 1);
}

TEST(StationPtt, RtsAndDtrFollowRunAndStop) {
  for (const char* setting : {"rts:/dev/ttyS0", "dtr:/dev/ttyUSB1"}) {
    SCOPED_TRACE(setting);
    const bool rts = setting[0] == 'r';
    KeyRecord record;
    StationRig rig(nullptr, [&](StationWiring& w) {
      w.pttLines = [&](const PttSetting& key) {
        // The real SerialLinePtt is under test; only the modem lines beneath it are replaced, so
        // the order of open, set and close is its own.
        return std::make_unique<SerialLinePtt>(std::make_unique<RecordedLines>(record),
                                               rts ? ModemLines::kRts : ModemLines::kDtr, key.port);
      };
    });
    StationOptions options;
    options.pttText = setting;
    rig.station->Initialise(options);
    EXPECT_EQ(PttFields::kMethods[rig.Model().Ptt().method], std::string(rts ? "RTS" : "DTR"));
    rig.station->OnRun();
    const QString line = rts ? "RTS" : "DTR";
    ASSERT_TRUE(WaitForLog(rig, "PTT on (" + line + " on "));
    const std::string port = rts ? "/dev/ttyS0" : "/dev/ttyUSB1";
    const std::string name = line.toStdString();
    // The line is pulled low straight after opening and only then raised, so the port's initial
    // level is not left to key the transmitter.
    EXPECT_EQ(record.Steps(), (std::vector<std::string>{"open " + port, name + " low", name + " high"}));
    rig.Stop();
    // Low comes before close, so the unkeying does not depend on what closing the port does to the
    // line.
    EXPECT_EQ(record.Steps(), (std::vector<std::string>{"open " + port, name + " low", name + " high", name + " low",
                                                        "close"}));
    EXPECT_EQ(CountLog(rig, "PTT off (" + line + " on "), 1);
  }
}

TEST(StationPtt, AMissingSerialPortIsShownAndLoggedAndTheAudioGoesOn) {
  StationRig rig;
  StationOptions options;
  // The path lies in the rig's scratch directory, where no such file exists, so opening fails with
  // the system's own message.
  const QString port = rig.dir.filePath("ttyMissing");
  options.pttText = ("rts:" + port).toStdString();
  rig.station->Initialise(options);
  int blocks = 0;
  // Mixed blocks serve as the sign that audio is still being produced.
  QObject::connect(&rig.station->Core(), &Station::mixBlock, [&] { ++blocks; });
  rig.station->OnRun();
  ASSERT_TRUE(WaitForLog(rig, "*Err PTT on"));
  ASSERT_EQ(rig.boxes.size(), 1);
  EXPECT_EQ(rig.boxes[0], "*Err PTT on: cannot open " + port + ": No such file or directory");
  EXPECT_EQ(rig.LogFile().filter("*Err PTT on").size(), 1);
  // The card goes on being fed: more blocks after the failure.
  const int seen = blocks;
  QElapsedTimer timer;
  timer.start();
  // Counting starts from the blocks seen when the failure was reported, so two more can only have
  // come after it.
  while (blocks < seen + 2 && !timer.hasExpired(10000)) {
    rig.station->DrainEngineEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
  EXPECT_GE(blocks, seen + 2);
  EXPECT_FALSE(rig.station->EngineEnded());
  rig.Stop();
  EXPECT_EQ(CountLog(rig, "PTT off"), 0);  // never keyed
}

TEST(StationPtt, ABadSettingInTheWindowIsShownAndRunGoesOnUnkeyed) {
  StationRig rig;
  rig.station->Initialise();
  PttFields ptt;
  ptt.method = 2;  // Hamlib
  // A rig is given by number, so a name does not parse. The fields go in through the model, as the
  // window would set them, and the error appears at OnRun.
  ptt.rig = "ic7300";
  rig.Model().SetPtt(ptt);
  rig.station->OnRun();
  ASSERT_EQ(rig.boxes.size(), 1);
  EXPECT_TRUE(rig.boxes[0].startsWith("*Err PTT hamlib:ic7300:")) << rig.boxes[0].toStdString();
  EXPECT_TRUE(rig.station->Running());
  rig.Stop();
  // Neither line may be logged: without a usable setting there is nothing to key, and so nothing
  // to unkey at Stop.
  EXPECT_EQ(CountLog(rig, "PTT on"), 0);
  EXPECT_EQ(CountLog(rig, "PTT off"), 0);
}

}  // namespace
}  // namespace tarnvik
