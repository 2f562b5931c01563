// A bad argument as the operator meets it: the real program prints its one error and
// where the help is, never the whole usage, and exits 2.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace tarnvik {
namespace {

TEST(OptionErrors, EachPrintsItsOneErrorAndWhereTheHelpIs) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Case {
    QStringList args;
    QByteArray error;
  };
  const Case cases[] = {
      {{"--bogus"}, "--bogus: unknown argument"},
      {{"--rate", "48000"}, "--rate: '48000' is not one of 8000, 11025, 22050, 44100"},
      {{"--callsign"}, "--callsign: needs a value"},
      {{"--freq", "3900"},
       "--freq: channel 2 at 4000 Hz: channels must lie above 0 Hz and below 3970 Hz at 8000 samples per second"},
      {{"--shift", "0"}, "--shift: Shift 0 puts all sixteen channels on one tone"},
      {{"--freq", "3000", "--shift", "100"},
       "--freq and --shift: channel 11 at 4000 Hz: channels must lie above 0 Hz and below 3970 Hz at 8000 samples "
       "per second"},
      {{"--web-user", "nomask"}, "--web-user: needs a name and a channel mask (--web-user NAME MASK [admin])"},
      {{"--web-user"}, "--web-user: needs a name and a channel mask (--web-user NAME MASK [admin])"},
      {{"--web-user", "ops", "0xZZ"}, "--web-user: '0xZZ' is not a channel mask (hex with 0x, or decimal, as in PASSWORD.ini)"},
      {{"--render", "--wav", "x.wav", "--duration", "1"}, "--render: needs --headless"},
      {{"--wav", "x.wav"}, "--wav: only with --headless"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    QProcess program;
    program.setWorkingDirectory(dir.path());
    program.start(TARNVIK_BINARY, c.args);
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_EQ(program.readAllStandardError().toStdString(), ("tarnvik: " + c.error + "\nsee tarnvik --help\n").toStdString());
    EXPECT_EQ(program.readAllStandardOutput(), "");
  }
  EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "a refused start makes nothing";
}

// The saved settings are checked the same way; the error says where the values came
// from, and with no option of the operator's at fault, blames both.
TEST(OptionErrors, SavedSettingsThatCannotWorkSayWhereTheyCameFrom) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QDir().mkpath(dir.filePath("Channel-1"));
  QFile ini(dir.filePath("Station.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[General]\nFreq=3900\n");
  ini.close();
  QProcess program;
  program.start(TARNVIK_BINARY, {"--headless", "--workdir", dir.path(), "--wav", "out.wav"});
  ASSERT_TRUE(program.waitForFinished(15000));
  EXPECT_EQ(program.exitCode(), 2);
  EXPECT_EQ(program.readAllStandardError().toStdString(),
            "tarnvik: with the settings of Station.ini: --freq and --shift: channel 2 at 4000 Hz: channels must lie "
            "above 0 Hz and below 3970 Hz at 8000 samples per second\n");
}

}  // namespace
}  // namespace tarnvik
