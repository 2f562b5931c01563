/*
 * Builds a station directory for a soak by copying an example tree, giving a schedule to channels
 * that lack one, and then writing the control files. WriteStation reads each schedule back from
 * disk, so the lines it returns cover copied and generated channels alike. A failed copy returns
 * at once with its own error; later write failures gather in ok and share one message.
 */
#include "soak_station.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "signal/channel_values.h"

namespace tarnvik::soak {
namespace {

bool CopyTree(const QString& from, const QString& to) {
  QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  bool ok = true;
  while (it.hasNext()) {
    const QString path = it.next();
    const QString target = QDir(to).filePath(QDir(from).relativeFilePath(path));
    ok &= QDir().mkpath(QFileInfo(target).path());
    // QFile::copy refuses to overwrite, so a target from an earlier run has to go first. The
    // result is ignored because remove also fails when there is nothing to remove.
    QFile::remove(target);
    ok &= QFile::copy(path, target);
    // The copy takes over the source's permissions; a read-only example would otherwise make the
    // later writes to files such as Master.lst fail.
    ok &= QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
  }
  return ok;
}

bool Write(const QString& path, const QByteArray& bytes, bool append = false) {
  QFile file(path);
  return file.open(append ? QIODevice::Append : QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, so a missing Timetable.lst simply starts blank.
QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

StationFiles WriteStation(const QString& example, const QString& dir) {
  StationFiles files;
  files.ok = CopyTree(example, dir);
  if (!files.ok) {
    files.error = "cannot copy " + example.toStdString() + " to " + dir.toStdString();
    return files;
  }
  const QDir station(dir);
  for (int n = 1; n <= kChannelCount; ++n) {
    const QString channel = station.filePath(QString("Channel-%1").arg(n));
    if (!QFileInfo::exists(channel + "/schedule.lst")) {
      files.ok &= QDir().mkpath(channel);
      files.ok &= Write(channel + "/schedule.lst", "ALPHA.TXT\nBRAVO.TXT\n");
      files.ok &= Write(channel + "/ALPHA.TXT", QString("alpha on channel %1 of the soak.\n").arg(n).toLatin1());
      files.ok &= Write(channel + "/BRAVO.TXT", QString("bravo %1 says the schedule ends.\n").arg(n).toLatin1());
      files.ok &= Write(channel + "/header.txt", QString("soak %1 ^U\n").arg(n).toLatin1());
      files.ok &= Write(channel + "/Footer.txt", QString("channel %1 wraps up.\n").arg(n).toLatin1());
    }
    std::vector<std::string> lines;
    // Lines are collected entry by entry, so a file scheduled twice contributes its lines twice,
    // and an entry whose file cannot be read contributes none.
    for (const QByteArray& entry : Read(channel + "/schedule.lst").split('\n')) {
      if (entry.trimmed().isEmpty()) continue;
      for (const QByteArray& line : Read(channel + "/" + QString::fromLatin1(entry.trimmed())).split('\n')) {
        // Macros change as they go out; the rest is sent as written.
        if (!line.trimmed().isEmpty() && !line.contains('^')) lines.push_back(line.trimmed().toStdString());
      }
    }
    files.fileLines.push_back(lines);
  }
  // Every channel on, two of them wrapping up and coming back; $Reload loops the list
  // and reads the timetable again.
  QByteArray master;
  for (int n = 1; n <= kChannelCount; ++n) master += "$Start=" + QByteArray::number(n) + "\n";
  master += "$Wait=120\n$Wrap=3\n$Wrap=9\n$Wait=25\n$Start=3\n$Start=9\n$Wait=35\n$Reload\n";
  files.ok &= Write(station.filePath("Master.lst"), master);
  // Channel 5 wraps up every hour, and the timetable starts it again.
  QByteArray timetable = Read(station.filePath("Timetable.lst"));
  // Hour 7, for example, adds a wrap at 07:20:30 and a start at 07:23:00, after whatever the
  // example's timetable already holds.
  for (int h = 0; h < 24; ++h) {
    const QByteArray hour = QString("%1").arg(h, 2, 10, QChar('0')).toLatin1();
    timetable += hour + ":20:30 UTC daily $Wrap=5\n" + hour + ":23:00 UTC daily $Start=5\n";
  }
  files.ok &= Write(station.filePath("Timetable.lst"), timetable);
  files.ok &= Write(station.filePath("PASSWORD.ini"), QByteArray(kWriterCode) + " 0x30003\n" + kSysopCode + " 0xFFFFFFFF\n");
  files.ok &= Write(station.filePath("BADHOST.ini"), QByteArray(kBannedAddress) + "   banned for the soak\n", true);
  if (!files.ok) files.error = "cannot write the station in " + dir.toStdString();
  return files;
}

}  // namespace tarnvik::soak
