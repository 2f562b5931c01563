#include "station/station_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace tarnvik {
namespace {

long long ReadHolder(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  text[n] = '\0';
  const long long pid = std::strtoll(text, nullptr, 10);
  return pid > 0 ? pid : 0;
}

}  // namespace

StationLock::~StationLock() {
  // The kernel drops the lock with the last descriptor; the file stays, meaning nothing
  // while nobody holds it (removing it would let a third program lock another file).
  if (fd_ >= 0) ::close(fd_);
}

StationLock::Result StationLock::Take(const QString& directory) {
  if (fd_ >= 0) return Result::kTaken;
  const QByteArray path = QFile::encodeName(directory + "/" + kFileName);
  holder_ = 0;
  error_.clear();
  // Not inherited: a child process must not keep the station locked after we are gone.
  int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  bool writable = fd >= 0;
  if (fd < 0) {
    const int openError = errno;
    // A read-only directory with the file already there still locks.
    fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
      error_ = QString::fromLocal8Bit(path) + ": " + QString::fromLocal8Bit(std::strerror(openError));
      return Result::kNoLock;
    }
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int lockError = errno;
    if (lockError != EWOULDBLOCK) {
      ::close(fd);
      error_ = QString::fromLocal8Bit(path) + ": " + QString::fromLocal8Bit(std::strerror(lockError));
      return Result::kNoLock;
    }
    // The holder writes its id right after it has the lock; a program that starts in
    // that moment waits a little for it rather than naming nobody.
    for (int tries = 0; tries < 20 && (holder_ = ReadHolder(fd)) == 0; ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::close(fd);
    return Result::kInUse;
  }
  fd_ = fd;
  // Should this fail, the station is locked all the same; a second program only
  // cannot name the holder.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (writable && ::ftruncate(fd_, 0) == 0) (void)!::pwrite(fd_, pid.data(), pid.size(), 0);
  return Result::kTaken;
}

QString StationLock::InUseText(const QString& directory, long long holder) {
  return "Station " + directory + " is in use by " +
         (holder > 0 ? "process " + QString::number(holder) : QString("another process"));
}

}  // namespace tarnvik
