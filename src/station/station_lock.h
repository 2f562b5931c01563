#pragma once

#include <QString>

namespace tarnvik {

// One program per station: an advisory lock (flock) on a file in the station directory,
// held for as long as the object lives. The kernel lets go of it when the process ends,
// however it ends, so a killed program never leaves its station locked. The holder
// writes its process id into the file for the one it keeps out.
class StationLock {
 public:
  static constexpr const char* kFileName = "tarnvik.lock";

  StationLock() = default;
  ~StationLock();
  StationLock(const StationLock&) = delete;
  StationLock& operator=(const StationLock&) = delete;

  enum class Result { kTaken, kInUse, kNoLock };
  // kInUse: another program holds it (Holder() says which, 0 when it cannot be read).
  // kNoLock: the file cannot be opened or created (Error() says why).
  Result Take(const QString& directory);

  bool Held() const { return fd_ >= 0; }
  long long Holder() const { return holder_; }
  const QString& Error() const { return error_; }

  // "Station DIR is in use by process PID".
  static QString InUseText(const QString& directory, long long holder);

 private:
  int fd_ = -1;
  long long holder_ = 0;
  QString error_;
};

}  // namespace tarnvik
