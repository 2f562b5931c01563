// The program installed as a Linux program is: cmake --install into a scratch prefix,
// and the Debian package unpacked into a scratch root, each run from there.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace tarnvik {
namespace {

// The code stays -1 unless the program ended normally in time, so one that cannot start, crashes
// or hangs fails any comparison with 0.
struct Ran {
  int code = -1;
  QByteArray out, err;
};

Ran RunProgram(const QString& program, const QStringList& args,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(program, args);
  Ran run;
  // False after two minutes, and also when the program could not be started. The output stays
  // empty then, and QProcess kills what still runs as it goes out of scope.
  if (!process.waitForFinished(120000)) return run;
  run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = process.readAllStandardOutput();
  run.err = process.readAllStandardError();
  return run;
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The options as --help lists them: "--name" and its default, if any.
std::vector<std::pair<QString, QString>> HelpOptions(const QByteArray& help) {
  std::vector<std::pair<QString, QString>> options;
  // Takes lines with two blanks before the option: "  --name N  text (default: 5)" gives "--name"
  // and "5". The lazy .*? matters: a greedy one would run to the end of the line, and the optional
  // default would never be captured.
  static const QRegularExpression line(R"(^  (--[a-z-]+)\b.*?(?:\(default: (.*)\))?$)");
  for (const QString& text : QString::fromUtf8(help).split('\n')) {
    const auto match = line.match(text);
    if (match.hasMatch()) options.emplace_back(match.captured(1), match.captured(2));
  }
  return options;
}

// The manual page's source spells a hyphen as \-, so "--list-cards" is looked for as
// "\-\-list\-cards". Taken by value because replace() changes the text in place.
QString Roff(QString text) { return text.replace("-", "\\-"); }

// Each test gets an install of its own in a scratch prefix that is removed with the fixture. A
// failed ASSERT in SetUp keeps the test's body from running, so the tests may rely on an install
// that succeeded.
class Install : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(prefix.isValid());
    const Ran install = RunProgram(TARNVIK_CMAKE, {"--install", TARNVIK_BUILD_DIR, "--prefix", prefix.path()});
    ASSERT_EQ(install.code, 0) << install.err.toStdString();
  }
  QString In(const QString& path) const { return prefix.filePath(path); }
  QTemporaryDir prefix;
};

TEST_F(Install, PutsEveryFileWhereALinuxProgramHasIt) {
  const char* files[] = {"bin/tarnvik",
                         "share/man/man1/tarnvik.1",
                         "share/applications/tarnvik.desktop",
                         "share/tarnvik/examples/station/Master.lst",
                         "share/tarnvik/examples/station/Timetable.lst",
                         "share/tarnvik/examples/station/Channel-1/header.txt",
                         "lib/systemd/system/tarnvik.service"};
  for (const char* file : files) EXPECT_TRUE(QFile::exists(In(file))) << file;
  // A missing or unreadable icon loads as a null image of size 0x0, so comparing the size also
  // checks that the file is there.
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QImage icon(In(QString("share/icons/hicolor/%1x%1/apps/tarnvik.png").arg(size)));
    EXPECT_EQ(icon.size(), QSize(size, size)) << size;
  }
  const QByteArray desktop = ReadFile(In("share/applications/tarnvik.desktop"));
  for (const char* line : {"Type=Application\n", "Exec=tarnvik\n", "Icon=tarnvik\n", "Categories=Network;HamRadio;\n"})
    EXPECT_TRUE(desktop.contains(line)) << line;
  const QByteArray unit = ReadFile(In("lib/systemd/system/tarnvik.service"));
  // The newlines at both ends make this the whole line. The path must be the scratch prefix, known
  // only at install time, while %S stays for systemd to replace.
  EXPECT_TRUE(unit.contains("\nExecStart=" + In("bin/tarnvik").toUtf8() + " --headless --workdir %S/tarnvik\n"))
      << unit.toStdString();

  const Ran version = RunProgram(In("bin/tarnvik"), {"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "tarnvik " TARNVIK_VERSION "\n");
  const Ran help = RunProgram(In("bin/tarnvik"), {"--help"});
  ASSERT_EQ(help.code, 0);
  const QString page = QString::fromUtf8(ReadFile(In("share/man/man1/tarnvik.1")));
  const auto options = HelpOptions(help.out);
  // Without this a change in the help's layout could leave the list empty, and the loop below
  // would pass having checked nothing.
  EXPECT_GE(options.size(), 20u);
  for (const auto& [name, byDefault] : options) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_TRUE(page.contains(".B " + Roff(name))) << "the manual page lacks the option";
    if (!byDefault.isEmpty()) {
      EXPECT_TRUE(page.contains("Default: " + Roff(byDefault) + ".")) << byDefault.toStdString();
    }
  }
  // groff's warnings are a manual page's compiler warnings.
  if (!QStandardPaths::findExecutable("groff").isEmpty()) {
    // -z drops the formatted page and -ww turns on all warnings, so what is left in err is a
    // complaint; warnings alone need not change the exit code.
    const Ran groff = RunProgram("groff", {"-man", "-Tutf8", "-ww", "-z", In("share/man/man1/tarnvik.1")});
    EXPECT_EQ(groff.code, 0);
    EXPECT_EQ(groff.err, "");
  }
}

TEST_F(Install, TheUnitMakesItsUserAndStaysSaneUnderSystemdAnalyze) {
  const QByteArray unit = ReadFile(In("lib/systemd/system/tarnvik.service"));
  for (const char* line : {"\nDynamicUser=yes\n", "\nSupplementaryGroups=audio dialout\n", "\nStateDirectory=tarnvik\n",
                           "\nEnvironment=PA_ALSA_PLUGHW=1\n", "\nRestart=on-failure\n", "\nKillSignal=SIGTERM\n",
                           "\nExecReload=/bin/kill -HUP $MAINPID\n", "\nType=notify\n", "\nWatchdogSec=60\n"})
    EXPECT_TRUE(unit.contains(line)) << line;
  if (QStandardPaths::findExecutable("systemd-analyze").isEmpty()) GTEST_SKIP() << "no systemd-analyze here";
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // systemd-analyze looks up the manual pages the unit names, and man would not search the scratch
  // prefix by itself.
  env.insert("MANPATH", In("share/man"));  // its Documentation= line
  const Ran verify = RunProgram("systemd-analyze", {"verify", In("lib/systemd/system/tarnvik.service")}, env);
  EXPECT_EQ(verify.code, 0) << verify.err.toStdString();
  EXPECT_EQ(verify.err, "");
}

TEST(Package, ADebianPackageRunsFromAScratchRoot) {
  if (QStandardPaths::findExecutable("dpkg-deb").isEmpty()) GTEST_SKIP() << "no dpkg-deb here";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const Ran package =
      RunProgram(TARNVIK_CPACK, {"-G", "DEB", "--config", TARNVIK_BUILD_DIR "/CPackConfig.cmake", "-B", dir.path()});
  ASSERT_EQ(package.code, 0) << package.out.toStdString() << package.err.toStdString();
  // Debian's own name for the architecture, such as amd64, is part of the package's file name;
  // trimmed() takes off dpkg's newline.
  const QByteArray arch = RunProgram("dpkg", {"--print-architecture"}).out.trimmed();
  const QString deb = dir.filePath("tarnvik_" TARNVIK_VERSION "_" + QString::fromLatin1(arch) + ".deb");
  ASSERT_TRUE(QFile::exists(deb)) << QDir(dir.path()).entryList().join(' ').toStdString();

  const QByteArray depends = RunProgram("dpkg-deb", {"-f", deb, "Depends"}).out;
  // The pattern wants a whole package name between separators: "libasound2 (>= 1.0)" counts,
  // "libasound2-data" does not.
  for (const char* package : {"libqt6widgets6", "libqt6network6", "libportaudio2", "libhamlib4", "libfftw3-single3",
                              "libasound2", "qt6-qpa-plugins"})
    EXPECT_TRUE(QRegularExpression(QString("(^|, )%1( |,|$)").arg(package)).match(QString::fromLatin1(depends)).hasMatch())
        << package << " missing from: " << depends.toStdString();

  const QString root = dir.filePath("root");
  // -x only unpacks: no install scripts run and dpkg's database is untouched, so the test needs no
  // root rights.
  ASSERT_EQ(RunProgram("dpkg-deb", {"-x", deb, root}).code, 0);
  const Ran version = RunProgram(root + "/usr/bin/tarnvik", {"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "tarnvik " TARNVIK_VERSION "\n");
  const Ran help = RunProgram(root + "/usr/bin/tarnvik", {"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_TRUE(help.out.contains("  --list-cards")) << help.out.toStdString();
  // Unlike the scratch install above, the package's unit names /usr/bin and not the root it is
  // unpacked in here.
  EXPECT_TRUE(ReadFile(root + "/usr/lib/systemd/system/tarnvik.service")
                  .contains("\nExecStart=/usr/bin/tarnvik --headless --workdir %S/tarnvik\n"));
  EXPECT_TRUE(QFile::exists(root + "/usr/share/tarnvik/examples/station/Master.lst"));
  EXPECT_TRUE(QFile::exists(root + "/usr/share/man/man1/tarnvik.1"));

  // Started as the unit starts it, in the empty state directory systemd makes (into a
  // WAV file here, and without telnet ports): the example station, then its settings.
  const QString state = dir.filePath("state");
  ASSERT_TRUE(QDir().mkpath(state));
  // The duration lets the headless run end by itself; otherwise RunProgram would wait out its
  // limit and report -1.
  const QStringList asTheUnit = {"--headless", "--workdir", state, "--wav", "out.wav", "--duration", "1", "--no-telnet"};
  const Ran first = RunProgram(root + "/usr/bin/tarnvik", asTheUnit);
  EXPECT_EQ(first.code, 0) << first.out.toStdString() << first.err.toStdString();
  // The examples must be found under the scratch root, so a fixed /usr/share path in the program
  // would fail here.
  EXPECT_TRUE(first.out.contains("> Made the station from the example in " + root.toUtf8() +
                                 "/usr/share/tarnvik/examples/station\n"))
      << first.out.toStdString();
  EXPECT_TRUE(QFile::exists(state + "/Master.lst"));
  QFile ini(state + "/Station.ini");
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[General]\nCallsign=DL1ABC\nRate=22050\n");
  ini.close();
  const Ran second = RunProgram(root + "/usr/bin/tarnvik", asTheUnit);
  EXPECT_EQ(second.code, 0) << second.err.toStdString();
  // The directory now holds a station, so the example must not be copied again. 22050 in the Run
  // line and no word of a missing call sign show that both settings were read.
  EXPECT_FALSE(second.out.contains("Made the station")) << second.out.toStdString();
  EXPECT_TRUE(second.out.contains("> Run: 22050 Hz BPSK31,")) << second.out.toStdString();
  EXPECT_FALSE(second.out.contains("no call sign set")) << second.out.toStdString();
}

}  // namespace
}  // namespace tarnvik
