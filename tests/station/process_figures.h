#pragma once

// The figures of a running process as /proc shows them, and their course over a run.

#include <sys/types.h>

#include <QByteArray>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnvik::soak {

struct Figures {
  double at = 0;            // seconds since the start of the run
  std::int64_t rssKiB = 0;  // VmRSS
  int fds = 0;
  int socketFds = 0;  // of fds, the sockets (listeners and callers)
  int threads = 0;
  double cpuSeconds = 0;  // utime + stime
  bool valid = false;
};

// Reads /proc/PID; invalid once the process is gone.
Figures ReadFigures(pid_t pid, double at);

// First, last and largest value of one figure after the warm-up, for a failure's text.
struct Trend {
  double first = 0, last = 0, max = 0;
  std::string Text(const char* unit) const;
};

// Every sample after the warm-up kept as a few numbers, not as a list: a run of days
// has tens of thousands of samples.
class FigureCourse {
 public:
  void Add(const Figures& f, bool warm);
  const Figures& Latest() const { return latest_; }
  const Figures& Warm() const { return warm_; }
  bool HaveWarm() const { return warm_.valid; }
  Trend Rss() const { return rss_; }
  Trend Fds() const { return fds_; }
  Trend Files() const { return files_; }  // descriptors other than sockets
  Trend Threads() const { return threads_; }
  // CPU use over the interval since the previous call, in percent of one core.
  double CpuPercentSinceLastLook();
  double CpuPercentOverall() const;

 private:
  Figures first_, latest_, warm_, looked_;
  Trend rss_, fds_, files_, threads_;
};

}  // namespace tarnvik::soak
