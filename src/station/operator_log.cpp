/*
 * Stamps each text with the station clock's local time, appends it to that day's file, then hands
 * it to the recent list, the mirror and the reader. The file comes first, so that a failure can be
 * told ahead of the line that met it. The lock is released before any signal or callback goes out.
 */
#include "station/operator_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>

#include "station/station_clock.h"

namespace tarnvik {

OperatorLog::OperatorLog(const StationClock& clock, QString directory, QObject* parent)
    : QObject(parent), clock_(clock), directory_(std::move(directory)) {}

void OperatorLog::SetMirror(std::function<void(const QByteArray& line)> mirror) {
  std::lock_guard lock(mutex_);
  mirror_ = std::move(mirror);
}

void OperatorLog::WriteLog(const QByteArray& text) {
  // Read once, so the file's day and the line's time cannot straddle midnight.
  const QDateTime now = clock_.Now().toLocalTime();
  const QDate date = now.date();
  const QTime time = now.time();
  const QString path = QDir(directory_).filePath(
      QString::asprintf("%04d%02d%02d.log", date.year(), date.month(), date.day()));
  const QByteArray line =
      QString::asprintf("%02d:%02d:%02d > ", time.hour(), time.minute(), time.second()).toLatin1() +
      text.left(kMaxText);

  QString why;
  const Kept kept = Append(path, line + '\n', why);
  bool tell = false;
  {
    std::lock_guard lock(mutex_);
    // Only the step from working to failing is told: fail, fail, success, fail speaks at the first
    // and the fourth. failed_ stays set once it has been.
    tell = kept != Kept::kYes && !failing_;
    failing_ = kept != Kept::kYes;
    failed_ = failed_ || failing_;
  }
  // The failure once, then the line all the same: a headless station's journal keeps it.
  if (tell) {
    const QByteArray failure =
        kept == Kept::kCannotOpen
            ? QByteArray(kCannotOpenText)
            : line.left(11) + "*Err cannot write the log file " + QDir(directory_).dirName().toLatin1() + '/' +
                  QFileInfo(path).fileName().toLatin1() + ": " + why.toLatin1() + " - the log is not kept on disk";
    Show(failure);
    Mirror(failure);
  }
  Show(line);
  Mirror(line);
}

bool OperatorLog::FileFailed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

void OperatorLog::Show(const QByteArray& line) {
  recent_.append(QString::fromLatin1(line));
  // Nothing goes until the list reaches 2501 lines; then 501 go at once and 2000 stay.
  if (recent_.size() > kShownLines + kDropLines) recent_.remove(0, recent_.size() - kShownLines);
  emit recentChanged();
}

OperatorLog::Kept OperatorLog::Append(const QString& path, const QByteArray& line, QString& why) {
  std::lock_guard lock(mutex_);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return Kept::kCannotOpen;
  // The flush is part of the test: QFile buffers, so a full disk may show only when the bytes are
  // pushed out.
  if (file.write(line) == line.size() && file.flush()) return Kept::kYes;
  why = file.errorString();
  return Kept::kCannotWrite;
}

void OperatorLog::Mirror(const QByteArray& line) {
  std::function<void(const QByteArray&)> mirror;
  {
    std::lock_guard lock(mutex_);
    mirror = mirror_;
  }
  // Called unlocked, so a mirror may log in turn.
  if (mirror) mirror(line);
  if (reader_) reader_(line);
}

}  // namespace tarnvik
