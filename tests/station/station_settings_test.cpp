// Station.ini: the settings a station keeps between runs, in real files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "station/station_ini.h"
#include "signal/modes.h"
#include "station_rig.h"

namespace tarnvik {
namespace {

// Checks how a station's settings travel to and from Station.ini, using real files in temporary
// directories. The StationIni tests call ReadStationIni and WriteStationIni directly and compare
// options through the StationSettings() table, whose write function turns one setting into
// comparable text. The StationSettingsFile tests drive a whole station through StationRig, then
// look at the ini file or the log it left. ReadAll and WriteAll give byte access to the file, so a
// test can plant hand-made content or inspect what was written.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because a gtest ASSERT needs it. A failed open leaves only this helper, so the
// calling test still goes on. The QFile closes on return, which puts the bytes on disk before the
// caller reads the path.
void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Every key away from its default.
StationOptions Changed() {
  StationOptions o;
  o.settings.callsign = "DL1ABC/P";
  o.settings.sampleRate = 22050;
  o.settings.operatorMode = Modes().back().code;
  o.freqText = "1500";
  o.shiftText = "50";
  // The comma, colon and brackets are part of the value and must survive the round trip.
  o.cardText = "5 HDA Intel PCH: ALC892 Analog (hw:0,0) [ALSA]";
  o.settings.snrDb = 12.5;
  o.settings.driftRate = 3;
  o.settings.driftRange = 20;
  o.settings.driveDb = -6.5;
  o.pttText = "hamlib:3073:/dev/ttyUSB0:19200";
  o.settings.alignedPhases = 1;
  o.telnetPortBase = 7000;
  o.telnetBind = "::1";
  o.settings.banHours = 0;
  o.webAddress = "[::1]:8443";
  o.webCert = "cert.pem";
  o.webKey = "key.pem";
  o.webInsecure = true;
  o.metricsAddress = "0.0.0.0:9100";
  o.metricsTokenFile = "/etc/tarnvik/metrics.token";
  return o;
}

TEST(StationIni, EveryKeyComesBackAsItWasWritten) {
  QTemporaryDir dir;
  const QString path = dir.filePath(kStationIniFile);
  const StationOptions written = Changed();
  QString why;
  ASSERT_TRUE(WriteStationIni(path, written, why)) << why.toStdString();
  StationOptions read;
  std::vector<std::string> notes;
  ReadStationIni(path, read, notes);
  // The streamed text is evaluated only when the check fails, so front() is not reached on an
  // empty vector.
  EXPECT_TRUE(notes.empty()) << notes.front();
  for (const SettingDescription& key : StationSettings()) {
    // Settings without an iniKey have no place in the file and cannot come back from it.
    if (!key.iniKey) continue;
    SCOPED_TRACE(key.iniKey);
    // A key left at its default would pass the next check even if it were never written or read. A
    // setting added to the table with an iniKey therefore needs a value in Changed() too.
    EXPECT_NE(key.write(written), key.write(StationOptions{})) << "the test leaves this key at its default";
    EXPECT_EQ(key.write(read), key.write(written));
  }
  EXPECT_EQ(read.settings.operatorMode, Modes().back().code);
}

TEST(StationIni, AMissingFileLeavesTheDefaults) {
  QTemporaryDir dir;
  StationOptions read;
  std::vector<std::string> notes;
  ReadStationIni(dir.filePath(kStationIniFile), read, notes);
  EXPECT_TRUE(notes.empty());
  // Settings without an iniKey are compared as well: reading a missing file may touch nothing.
  for (const SettingDescription& key : StationSettings()) EXPECT_EQ(key.write(read), key.write(StationOptions{})) << key.name;
  // Reading must not create the file as a side effect.
  EXPECT_FALSE(QFile::exists(dir.filePath(kStationIniFile)));
}

// A value the option would refuse is logged and leaves its default; the rest of the
// file still counts.
TEST(StationIni, ABadValueIsLoggedAndItsDefaultUsed) {
  struct Case {
    const char* key;
    const char* value;
    // Only the start of the expected note, so an entry may stop where the wording goes on, as
    // Mode, Card and PTT do.
    const char* note;
  };
  // Some values fail on a finer rule than their type: -6.3 lies within 0 to -40 but is no step of
  // 0.5, and port 65535 leaves no room for sixteen consecutive ports, as 65520 + 15 = 65535 is the
  // last that fits.
  const Case cases[] = {
      {"Callsign", "", "Callsign= is not a call sign of 1 to 255 characters - None is used"},
      {"Rate", "9600", "Rate=9600 is not one of 8000, 11025, 22050, 44100 - 8000 is used"},
      {"Mode", "rtty", "Mode=rtty is not "},
      {"Freq", "1k", "Freq=1k is not a whole number of Hz - 1000 is used"},
      {"Shift", "-100", "Shift=-100 is not a whole number of Hz - 100 is used"},
      {"Card", " ", "Card="},
      {"SNR", "loud", "SNR=loud is not a number of dB - 60 is used"},
      {"DriftRate", "-3", "DriftRate=-3 is not a whole number from 0 - 0 is used"},
      {"DriftRange", "2.5", "DriftRange=2.5 is not a whole number from 0 - 0 is used"},
      {"Drive", "-6.3", "Drive=-6.3 is not 0 down to -40 dB in steps of 0.5 - 0.0 is used"},
      {"PTT", "cat:/dev/ttyS0", "PTT=cat:/dev/ttyS0 - "},
      {"AlignedPhases", "maybe", "AlignedPhases=maybe is not true or false - false is used"},
      {"TelnetPort", "65535", "TelnetPort=65535 is not channel 1's port from 1 to 65520, or 0 for none - 6000 is used"},
      {"TelnetBind", "localhost", "TelnetBind=localhost is not an IPv4 or IPv6 address -  is used"},
      {"BanHours", "-1", "BanHours=-1 is not a number of hours from 0 (for ever) to 87600 - 24 is used"},
      {"MetricsAddress", "9100", "MetricsAddress=9100 '9100' is not ADDRESS:PORT -  is used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    QTemporaryDir dir;
    const QString path = dir.filePath(kStationIniFile);
    const QString key = c.key;
    // A good line follows the bad one to show that reading goes on. It is Freq=250, except when
    // Freq itself is under test; then it is Shift=250, so no key appears twice.
    WriteAll(path, "[General]\n" + QByteArray(c.key) + "=" + c.value + "\n" + (key == "Freq" ? "Shift" : "Freq") +
                       "=250\n");
    StationOptions read;
    std::vector<std::string> notes;
    ReadStationIni(path, read, notes);
    ASSERT_EQ(notes.size(), 1u);
    // rfind with position 0 matches only at the start, which makes this a prefix test.
    EXPECT_EQ(notes[0].rfind("*Err " + path.toStdString() + ": " + c.note, 0), 0u) << notes[0];
    for (const SettingDescription& k : StationSettings()) {
      // iniKey may be null, so it is tested before the comparison.
      if (k.iniKey && k.iniKey == key) {
        EXPECT_EQ(k.write(read), k.write(StationOptions{}));
      }
    }
    EXPECT_EQ(key == "Freq" ? read.shiftText : read.freqText, "250");
  }
}

// A file written by hand: no section, a comma in a name without quotes, a key this
// version does not know, which a later write keeps.
TEST(StationIni, AFileWrittenByHandIsReadAndItsOtherKeysAreKept) {
  QTemporaryDir dir;
  const QString path = dir.filePath(kStationIniFile);
  WriteAll(path,
           "Callsign=dl1abc\nCard=3 HDA Intel PCH: ALC892 Analog (hw:0,0) [ALSA]\nRate=11025\nPTT=RTS:/dev/ttyUSB1\n"
           "BanHours=48\nBeaconMinutes=15\n");
  StationOptions read;
  std::vector<std::string> notes;
  ReadStationIni(path, read, notes);
  // Reading normalises: the call sign goes to upper case, and below the PTT method goes to lower
  // case while its device path stays as typed.
  EXPECT_EQ(read.settings.callsign, "DL1ABC");
  EXPECT_EQ(read.cardText, "3 HDA Intel PCH: ALC892 Analog (hw:0,0) [ALSA]");
  EXPECT_EQ(read.settings.sampleRate, 11025);
  EXPECT_EQ(read.pttText, "rts:/dev/ttyUSB1");
  EXPECT_EQ(read.settings.banHours, 48);
  // The unknown key is the only note, and it lacks the *Err mark that a refused value gets.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], path.toStdString() + ": BeaconMinutes is no setting of this version - left as it is");

  QString why;
  // Writes over the same path, so the keys already in the file have to be carried along.
  ASSERT_TRUE(WriteStationIni(path, read, why));
  const QByteArray file = ReadAll(path);
  EXPECT_TRUE(file.contains("BeaconMinutes=15")) << file.constData();
  EXPECT_TRUE(file.contains("Callsign=DL1ABC")) << file.constData();
}

TEST(StationIni, AFileThatCannotBeWrittenSaysSo) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir(kStationIniFile));  // a directory in its place
  QString why;
  EXPECT_FALSE(WriteStationIni(dir.filePath(kStationIniFile), StationOptions{}, why));
  EXPECT_FALSE(why.isEmpty());
}

// The window keeps the settings that ran at every Run, and what it holds when it
// closes; a Run the station refuses keeps nothing.
TEST(StationSettingsFile, RunKeepsTheSettingsThatRanAndARefusedRunNothing) {
  StationRig rig(nullptr, [](StationWiring& w) { w.keepSettings = true; });
  StationOptions options;
  options.telnetPortBase = 7000;  // the window cannot change it: kept as started
  options.settings.callsign = "N0CALL";
  rig.station->Initialise(options);
  const QString path = rig.dir.filePath(kStationIniFile);

  // Shift 0 would put all sixteen channels on one tone, so Run refuses it.
  rig.Model().SetShiftText("0");  // refused
  rig.station->OnRun();
  ASSERT_FALSE(rig.station->Running());
  EXPECT_FALSE(QFile::exists(path));

  // A plan that Run accepts: the top channel lies at 1200 + 15 x 150 = 3450 Hz. Being above 3000
  // Hz brings a warning, not a refusal.
  rig.Model().SetShiftText("150");
  rig.Model().SetFreqText("1200");
  rig.Model().SetCallsign("dl1abc");
  rig.station->OnModeClicked(Modes().back().code);
  rig.station->OnRun();
  ASSERT_TRUE(rig.station->Running());
  rig.Stop();
  rig.Model().SetFreqText("800");  // after the run: only a close keeps it
  StationOptions kept;
  std::vector<std::string> notes;
  ReadStationIni(path, kept, notes);
  EXPECT_TRUE(notes.empty());
  // Still the value from the run, not the 800 set after it.
  EXPECT_EQ(kept.freqText, "1200");
  EXPECT_EQ(kept.shiftText, "150");
  EXPECT_EQ(kept.settings.callsign, "DL1ABC");
  EXPECT_EQ(kept.settings.operatorMode, Modes().back().code);
  EXPECT_EQ(kept.telnetPortBase, 7000);

  // Called directly here, with no window to close.
  rig.station->Core().SaveSettings();
  ReadStationIni(path, kept, notes);
  EXPECT_EQ(kept.freqText, "800");
}

TEST(StationSettingsFile, StartUpNotesComeFirstInTheLog) {
  StationRig rig;
  StationOptions options;
  options.notes = {"Station directory /srv/station", "*Err Station.ini: Rate=9600 is not one of 8000"};
  rig.station->Initialise(options);
  const QStringList log = rig.LogFile();
  // An ASSERT, since the next lines index the list. More lines may follow the two notes.
  ASSERT_GE(log.size(), 2);
  // The time is the rig's driven clock, which stands at 09:30:00 until a test advances it. The
  // note's own text follows unchanged, *Err included.
  EXPECT_EQ(log[0], "09:30:00 > Station directory /srv/station");
  EXPECT_EQ(log[1], "09:30:00 > *Err Station.ini: Rate=9600 is not one of 8000");
}

}  // namespace
}  // namespace tarnvik
