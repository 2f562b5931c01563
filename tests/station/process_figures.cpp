/*
 * Takes snapshots of a process from /proc and condenses a series of them into trends and CPU
 * shares. ReadFigures returns a snapshot with valid unset if the process cannot be read, and
 * FigureCourse::Add drops those. CPU shares count from the first valid snapshot, the trends from
 * the first warm one.
 */
#include "process_figures.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdio>

namespace tarnvik::soak {
namespace {

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::int64_t StatusField(const QByteArray& status, const QByteArray& name) {
  for (const QByteArray& line : status.split('\n')) {
    if (!line.startsWith(name + ':')) continue;
    return line.mid(name.size() + 1).simplified().split(' ').value(0).toLongLong();
  }
  // A missing field gives -1, which fails the checks for valid in ReadFigures.
  return -1;
}

void Extend(Trend& t, double value, bool first) {
  if (first) t.first = t.max = value;
  t.last = value;
  t.max = std::max(t.max, value);
}

}  // namespace

Figures ReadFigures(pid_t pid, double at) {
  Figures f;
  f.at = at;
  const QString dir = QString("/proc/%1").arg(pid);
  const QByteArray status = ReadAll(dir + "/status");
  // The fields after the command's name, which is in brackets and may hold blanks.
  const QByteArray stat = ReadAll(dir + "/stat");
  const qsizetype close = stat.lastIndexOf(')');
  if (status.isEmpty() || close < 0) return f;
  // Skipping the bracket and the blank makes index 0 the third field of stat, so fields 14 and 15
  // are at 11 and 12.
  const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
  if (fields.size() < 13) return f;
  static const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  f.cpuSeconds = (fields[11].toDouble() + fields[12].toDouble()) / ticks;  // utime, stime
  f.rssKiB = StatusField(status, "VmRSS");
  f.threads = static_cast<int>(StatusField(status, "Threads"));
  const QDir fdDir(dir + "/fd");
  // A socket's link target, such as socket:[123], names no real path; QDir lists such links only
  // with System.
  for (const QString& name : fdDir.entryList(QDir::System | QDir::NoDotAndDotDot)) {
    ++f.fds;
    if (QFile::symLinkTarget(fdDir.filePath(name)).contains("socket:")) ++f.socketFds;
  }
  f.valid = f.rssKiB > 0 && f.threads > 0 && f.fds > 0;
  return f;
}

std::string Trend::Text(const char* unit) const {
  char text[160];
  std::snprintf(text, sizeof text, "first %.0f%s, last %.0f%s, max %.0f%s", first, unit, last, unit, max, unit);
  return text;
}

void FigureCourse::Add(const Figures& f, bool warm) {
  if (!f.valid) return;
  // Both CPU baselines start here, so even the first look has an interval to measure.
  if (!first_.valid) first_ = looked_ = f;
  latest_ = f;
  if (!warm) return;
  const bool start = !warm_.valid;
  if (start) warm_ = f;
  Extend(rss_, static_cast<double>(f.rssKiB), start);
  Extend(fds_, f.fds, start);
  Extend(files_, f.fds - f.socketFds, start);
  Extend(threads_, f.threads, start);
}

double FigureCourse::CpuPercentSinceLastLook() {
  const double wall = latest_.at - looked_.at;
  const double cpu = latest_.cpuSeconds - looked_.cpuSeconds;
  // Moving the mark makes successive looks cover adjoining intervals: 3 CPU seconds in 60 give 5
  // percent. With no new snapshot between looks, wall is 0 and so is the result.
  looked_ = latest_;
  return wall > 0 ? 100.0 * cpu / wall : 0.0;
}

double FigureCourse::CpuPercentOverall() const {
  const double wall = latest_.at - first_.at;
  return wall > 0 ? 100.0 * (latest_.cpuSeconds - first_.cpuSeconds) / wall : 0.0;
}

}  // namespace tarnvik::soak
