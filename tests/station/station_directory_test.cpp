// Where the station is when the program starts: real directories in a scratch tree.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "station/station_directory.h"
#include "station/station_lock.h"

#include <unistd.h>

namespace tarnvik {
namespace {

// Creates the parent directories too, so callers can name a file deep in a tree that does not
// exist yet. The content is the same whatever the file is called; these tests look at names and
// permissions. A failed ASSERT leaves only this helper, and the calling test runs on.
void Touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("$Start=1\n");
}

// Channel-2 alone is not enough, while an empty Channel-1 is, and so is a Master.lst without any
// channel directory.
TEST(StationDirectory, ADirectoryIsAStationWithAMasterListOrAFirstChannel) {
  QTemporaryDir dir;
  EXPECT_FALSE(IsStation(dir.path()));
  QDir(dir.path()).mkdir("Channel-2");
  EXPECT_FALSE(IsStation(dir.path()));
  QDir(dir.path()).mkdir("Channel-1");
  EXPECT_TRUE(IsStation(dir.path()));
  QTemporaryDir other;
  Touch(other.filePath("Master.lst"));
  EXPECT_TRUE(IsStation(other.path()));
}

// The environment is built from nothing for each case, so the variables of whoever runs the tests
// cannot leak in.
TEST(StationDirectory, TheUserStationFollowsTheDataHome) {
  struct Case {
    const char* dataHome;
    const char* expected;
  };
  const Case cases[] = {
      {"/data/me", "/data/me/tarnvik/station"},
      {"", "/home/op/.local/share/tarnvik/station"},
      {"relative/data", "/home/op/.local/share/tarnvik/station"},  // to be ignored
  };
  for (const Case& c : cases) {
    QProcessEnvironment env;
    env.insert("HOME", "/home/op");
    // An empty dataHome stands for a variable that is not set at all, rather than one set to an
    // empty string.
    if (*c.dataHome) env.insert("XDG_DATA_HOME", c.dataHome);
    EXPECT_EQ(UserStationDirectory(env), c.expected) << c.dataHome;
  }
}

TEST(StationDirectory, TheExampleIsLookedForBesideTheBinaryThenInTheDataDirectories) {
  QProcessEnvironment env;
  // Without XDG_DATA_DIRS the two standard directories follow the share directory next to bin, in
  // that order.
  EXPECT_EQ(ExampleStationDirectories("/opt/tarnvik/bin", env),
            (QStringList{"/opt/tarnvik/share/tarnvik/examples/station", "/usr/local/share/tarnvik/examples/station",
                         "/usr/share/tarnvik/examples/station"}));
  // For a binary in /usr/bin the neighbouring share directory is /usr/share, which the variable
  // lists as well; it must come out once. The relative entry is dropped.
  env.insert("XDG_DATA_DIRS", "/usr/share:/flat/share:relative");
  EXPECT_EQ(ExampleStationDirectories("/usr/bin", env),
            (QStringList{"/usr/share/tarnvik/examples/station", "/flat/share/tarnvik/examples/station"}));
}

// Each case lays out a fresh tree, asks for the station once, and then checks both the answer and
// what was or was not created on disk.
TEST(StationDirectory, TheStationIsChosenAndMadeOnlyWhereItBelongs) {
  enum class Current { kEmpty, kStation };
  struct Case {
    const char* what;
    bool workdir;        // --workdir w, a directory where the program starts
    bool workdirFilled;  // w holds a file of the operator's
    Current current;
    bool userExists, exampleExists;
    const char* chosen;  // "current", "workdir", "user"
    bool fromExample;    // the chosen directory is made from the example
  };
  const Case cases[] = {
      {"--workdir wins", true, true, Current::kStation, false, true, "workdir", false},
      {"--workdir empty: made from the example", true, false, Current::kEmpty, false, true, "workdir", true},
      {"--workdir empty, and no example: left empty", true, false, Current::kEmpty, false, false, "workdir", false},
      {"a station where it starts", false, false, Current::kStation, false, true, "current", false},
      {"elsewhere: the user's, made from the example", false, false, Current::kEmpty, false, true, "user", true},
      {"elsewhere: the user's as it is", false, false, Current::kEmpty, true, true, "user", false},
      {"elsewhere, and no example: an empty one", false, false, Current::kEmpty, false, false, "user", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir root;
    const QString current = root.filePath("started-here"), user = root.filePath("data/tarnvik/station"),
                  example = root.filePath("share/tarnvik/examples/station"), workdir = current + "/w";
    QDir().mkpath(current);
    // The workdir exists in every case, even when --workdir is not passed, so the later check on
    // the starting directory can expect exactly one subdirectory, w.
    QDir().mkpath(workdir);
    // One foreign file is enough to make the workdir count as filled: it is still chosen, but the
    // example must not be copied in, although the directory holds no station.
    if (c.workdirFilled) Touch(workdir + "/notes.txt");
    if (c.current == Current::kStation) Touch(current + "/Master.lst");
    if (c.userExists) Touch(user + "/Channel-1/schedule.lst");
    if (c.exampleExists) {
      Touch(example + "/Master.lst");
      Touch(example + "/Channel-1/header.txt");
      QFile::setPermissions(example + "/Master.lst", QFile::ReadOwner | QFile::ReadGroup);  // as installed
    }
    // The workdir is passed as the relative name w and has to resolve against the starting
    // directory. The first example candidate does not exist, so a copy can only come from the
    // second.
    const StationDirectory found =
        FindStationDirectory(c.workdir ? "w" : "", current, user, {root.filePath("nowhere"), example});
    EXPECT_TRUE(found.error.isEmpty()) << found.error.toStdString();
    const QString chosen = c.chosen;
    const QString expected = chosen == "workdir" ? workdir : chosen == "user" ? user : current;
    EXPECT_EQ(found.path, expected);
    ASSERT_FALSE(found.notes.empty());
    // rfind with position 0 can match only at the start, which makes this a prefix test; the rest
    // of the note is left open.
    EXPECT_EQ(found.notes[0].rfind("Station directory " + expected.toStdString(), 0), 0u) << found.notes[0];
    // Nothing is made where the program started.
    EXPECT_EQ(QDir(current).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"w"});
    // The setup never puts a Master.lst into the user or work directory, so finding one there
    // proves that the example was copied.
    EXPECT_EQ(QFile::exists(user + "/Master.lst"), c.fromExample && chosen == "user");
    EXPECT_EQ(QFile::exists(workdir + "/Master.lst"), c.fromExample && chosen == "workdir");
    if (c.fromExample) {
      EXPECT_TRUE(QFile::exists(expected + "/Channel-1/header.txt"));
      // The example's Master.lst was made read-only above, so a plain copy that kept the
      // permissions would fail here.
      EXPECT_TRUE(QFile::permissions(expected + "/Master.lst") & QFile::WriteOwner) << "the copy is the operator's";
      EXPECT_EQ(found.notes.back(), "Made the station from the example in " + example.toStdString());
    }
    EXPECT_EQ(found.madeFromExample, c.fromExample);
    // The user directory is made when it is chosen, even without an example to fill it, and must
    // not appear when another directory wins.
    EXPECT_EQ(QDir(user).exists(), chosen == "user" || c.userExists);
  }
}

// A station that another program holds is named with the holder and left exactly as it
// is: not made from the example, not given a lock file of this program's.
TEST(StationDirectory, AStationInUseIsNotTouched) {
  // There is no empty case for the starting directory, because an empty one is not a station and
  // would not be chosen.
  enum class Where { kWorkdir, kCurrent, kUser };
  struct Case {
    const char* what;
    Where where;
    bool empty;  // nothing in it yet but the holder's lock file
  };
  const Case cases[] = {
      {"--workdir, new", Where::kWorkdir, true},
      {"--workdir, a station", Where::kWorkdir, false},
      {"where it starts", Where::kCurrent, false},
      {"the user's, new", Where::kUser, true},
      {"the user's", Where::kUser, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir root;
    const QString current = root.filePath("here"), user = root.filePath("user"),
                  example = root.filePath("example");
    Touch(example + "/Master.lst");
    const QString station = c.where == Where::kWorkdir ? root.filePath("w") : c.where == Where::kCurrent ? current : user;
    QDir().mkpath(current);
    QDir().mkpath(station);
    if (!c.empty) Touch(station + "/Channel-1/schedule.lst");
    // The holder lives in this same process, so the lock has to keep out a second StationLock here
    // too, and the process id in the error is the test's own.
    StationLock holder;
    ASSERT_EQ(holder.Take(station), StationLock::Result::kTaken);
    // Listed after the holder took its lock, so the lock file is part of what has to stay the
    // same.
    const QStringList before = QDir(station).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // The bytes are compared as well as the names, since a refused attempt could leave the listing
    // alone and still overwrite the process id.
    const QByteArray lockBefore = [&] {
      QFile f(station + "/" + StationLock::kFileName);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    StationLock second;
    const StationDirectory found =
        FindStationDirectory(c.where == Where::kWorkdir ? station : "", current, user, {example}, &second);
    EXPECT_TRUE(found.inUse);
    EXPECT_EQ(found.error, "Station " + station + " is in use by process " + QString::number(::getpid()));
    EXPECT_FALSE(found.madeFromExample);
    EXPECT_FALSE(second.Held());
    EXPECT_EQ(QDir(station).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QFile lock(station + "/" + StationLock::kFileName);
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
    EXPECT_EQ(lock.readAll(), lockBefore) << "the holder's process id stays";
    EXPECT_EQ(lockBefore, QByteArray::number(::getpid()) + "\n");
  }
}

// The lock file outlives the program that held it; it neither keeps the next program
// out nor makes a new station look used.
TEST(StationDirectory, ALockFileLeftBehindIsNoHolderAndNoContent) {
  QTemporaryDir root;
  const QString station = root.filePath("w"), example = root.filePath("example");
  Touch(example + "/Master.lst");
  QDir().mkpath(station);
  {
    // The inner scope ends the hold: the destructor lets the lock go while the file stays, as the
    // next assertion confirms before the real check begins.
    StationLock earlier;
    ASSERT_EQ(earlier.Take(station), StationLock::Result::kTaken);
  }
  ASSERT_TRUE(QFile::exists(station + "/" + StationLock::kFileName));
  StationLock lock;
  const StationDirectory found = FindStationDirectory(station, root.path(), root.filePath("user"), {example}, &lock);
  EXPECT_TRUE(found.error.isEmpty()) << found.error.toStdString();
  EXPECT_TRUE(lock.Held());
  // The directory already contained the lock file, yet it still counts as empty and is filled from
  // the example.
  EXPECT_TRUE(found.madeFromExample);
  EXPECT_TRUE(QFile::exists(station + "/Master.lst"));
}

// The error quotes the name as it was typed, not the absolute path it resolves to.
TEST(StationDirectory, AWorkdirThatIsNoDirectoryIsAnError) {
  QTemporaryDir root;
  const StationDirectory found = FindStationDirectory("missing", root.path(), root.filePath("user"), {});
  EXPECT_EQ(found.error, "--workdir: cannot enter missing");
}

}  // namespace
}  // namespace tarnvik
