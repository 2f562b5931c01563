#include "station/operator_log.h"

#include <QDir>
#include <QFile>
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

  if (!Append(path, line + '\n')) {
    Show(kCannotOpenText);
    Mirror(kCannotOpenText);
    return;
  }
  Show(line);
  Mirror(line);
}

void OperatorLog::Show(const QByteArray& line) {
  recent_.append(QString::fromLatin1(line));
  if (recent_.size() > kShownLines + kDropLines) recent_.remove(0, recent_.size() - kShownLines);
  emit recentChanged();
}

bool OperatorLog::Append(const QString& path, const QByteArray& line) {
  std::lock_guard lock(mutex_);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
  // A failed write or flush is not reported: the line is shown all the same.
  file.write(line);
  file.close();
  return true;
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
