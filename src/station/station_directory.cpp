#include "station/station_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "station/master_script.h"
#include "station/station_lock.h"

namespace tarnvik {
namespace {

bool CopyTree(const QString& from, const QString& to) {
  if (!QDir().mkpath(to)) return false;
  const QDir source(from);
  for (const QFileInfo& entry : source.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot)) {
    const QString target = to + "/" + entry.fileName();
    if (entry.isDir() ? !CopyTree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target)) return false;
    // Installed files are read-only; the station's own copies are the operator's to edit.
    if (!entry.isDir()) QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
  }
  return true;
}

std::string Line(const QString& text) { return text.toStdString(); }

}  // namespace

bool IsStation(const QString& directory) {
  const QDir dir(directory);
  return dir.exists(MasterScript::kFileName) || dir.exists("Channel-1");
}

QString UserStationDirectory(const QProcessEnvironment& environment) {
  QString data = environment.value("XDG_DATA_HOME");
  // XDG says a relative XDG_DATA_HOME is invalid and to be ignored.
  if (data.isEmpty() || QDir::isRelativePath(data)) data = environment.value("HOME") + "/.local/share";
  return QDir::cleanPath(data + "/tarnvik/station");
}

QStringList ExampleStationDirectories(const QString& binaryDirectory, const QProcessEnvironment& environment) {
  QStringList shares = {binaryDirectory + "/../share"};
  QString dirs = environment.value("XDG_DATA_DIRS");
  if (dirs.isEmpty()) dirs = "/usr/local/share:/usr/share";
  for (const QString& dir : dirs.split(':', Qt::SkipEmptyParts))
    if (!QDir::isRelativePath(dir)) shares << dir;
  QStringList examples;
  for (const QString& share : shares) {
    const QString example = QDir::cleanPath(share + "/tarnvik/examples/station");
    if (!examples.contains(example)) examples << example;
  }
  return examples;
}

namespace {

// The first example that is a station goes into `found.path`; false with the error set
// when the copy fails, true as well when there is no example.
bool MakeFromExample(StationDirectory& found, const QStringList& examples) {
  for (const QString& example : examples) {
    if (!IsStation(example)) continue;
    if (!CopyTree(example, found.path)) {
      found.error = "cannot make the station " + found.path + " from " + example;
      return false;
    }
    found.notes.push_back(Line("Made the station from the example in " + example));
    found.madeFromExample = true;
    return true;
  }
  return true;
}

// Empty but for the lock file a program that ended early may have left.
bool IsEmptyDirectory(const QString& path) {
  const QStringList entries =
      QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  return entries.isEmpty() || entries == QStringList{StationLock::kFileName};
}

// False when another program has the station: nothing of it may be touched then.
bool Claim(StationDirectory& found, StationLock* lock) {
  if (!lock) return true;
  switch (lock->Take(found.path)) {
    case StationLock::Result::kTaken:
      return true;
    case StationLock::Result::kInUse:
      found.error = StationLock::InUseText(found.path, lock->Holder());
      found.inUse = true;
      return false;
    case StationLock::Result::kNoLock:
      found.notes.push_back(Line("*Err cannot lock the station (" + lock->Error() +
                                 ") - another program could use it at the same time"));
      return true;
  }
  return true;
}

}  // namespace

StationDirectory FindStationDirectory(const QString& workdir, const QString& current, const QString& userStation,
                                      const QStringList& examples, StationLock* lock) {
  StationDirectory found;
  if (!workdir.isEmpty()) {
    found.path = QDir::cleanPath(QDir(current).absoluteFilePath(workdir));
    found.notes.push_back(Line("Station directory " + found.path));
    if (!QFileInfo(found.path).isDir()) {
      found.error = "--workdir: cannot enter " + workdir;
      return found;
    }
    // A new station, such as the state directory systemd has just made for the service;
    // looked at once it is ours, so that two programs never both fill it.
    if (Claim(found, lock) && IsEmptyDirectory(found.path)) MakeFromExample(found, examples);
    return found;
  }
  if (IsStation(current)) {
    found.path = QDir::cleanPath(QDir(current).absolutePath());
    found.notes.push_back(Line("Station directory " + found.path));
    Claim(found, lock);
    return found;
  }
  found.path = QDir::cleanPath(userStation);
  found.notes.push_back(Line("Station directory " + found.path + " (" + QDir(current).absolutePath() +
                             ", where the program started, has no Master.lst and no Channel-1)"));
  const bool existed = QFileInfo(found.path).isDir();
  if (!existed && !QDir().mkpath(found.path)) {
    found.error = "cannot make the station directory " + found.path;
    return found;
  }
  if (!Claim(found, lock) || (existed && !IsEmptyDirectory(found.path))) return found;
  if (MakeFromExample(found, examples) && !found.madeFromExample)
    found.notes.push_back(Line("No example station found: the station starts empty"));
  return found;
}

}  // namespace tarnvik
