/*
 * Steps a cursor through script lines that running leaves unaltered, and reads and writes those
 * lines as a file. A caller takes Next(), acts on it and calls Advance(); it must ask Held()
 * itself, since Next() takes no notice of holds. The wait for load is cursor -1 and not a line, so
 * it never reaches the saved file. Insert and Remove turn a row of View() back into a hold, that
 * wait or a line.
 */
#include "station/master_script.h"

#include "station/file_lines.h"

#include <QFile>
#include <QList>
#include <QSaveFile>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace tarnvik {

void MasterScript::Load(const QStringList& lines, bool waitFirst) {
  lines_ = lines;
  cursor_ = waitFirst ? -1 : 0;
  holds_.clear();
  emit changed();
}

void MasterScript::Restart() {
  cursor_ = -1;
  holds_.clear();
  emit changed();
}

qsizetype MasterScript::NextIndex() const {
  qsizetype i = cursor_ < 0 ? 0 : cursor_;
  while (i < lines_.size() && lines_[i].isEmpty()) ++i;
  return i;
}

QString MasterScript::Next() const {
  if (cursor_ < 0) return kWaitLine;
  const qsizetype i = NextIndex();
  return i < lines_.size() ? lines_[i] : QString();
}

void MasterScript::Advance() {
  if (cursor_ < 0) {
    cursor_ = 0;
  } else {
    const qsizetype i = NextIndex();
    if (i >= lines_.size()) return;
    // Counted from the line found, not from the cursor: with the cursor at 2, a blank there and a
    // command at 3, it moves to 4.
    cursor_ = static_cast<int>(i + 1);
  }
  emit changed();
}

void MasterScript::Finish() {
  cursor_ = static_cast<int>(lines_.size());
  holds_.clear();
  emit changed();
}

void MasterScript::Hold(std::int64_t until) {
  holds_.push_back(until);
  emit changed();
}

void MasterScript::Postpone(std::int64_t seconds) {
  // A zero or negative span is ignored, so holds only ever move later.
  if (holds_.empty() || seconds <= 0) return;
  for (std::int64_t& until : holds_) until += seconds;
  emit changed();
}

void MasterScript::Release() {
  if (holds_.empty()) return;
  holds_.pop_back();
  emit changed();
}

void MasterScript::SetRunning(bool running) {
  if (running == running_) return;
  running_ = running;
  emit changed();
}

int MasterScript::Prefix() const {
  if (!running_) return 0;
  return static_cast<int>(holds_.size()) + (cursor_ < 0 ? 1 : 0);
}

QStringList MasterScript::View() const {
  if (!running_) return lines_;
  QStringList view;
  for (auto it = holds_.rbegin(); it != holds_.rend(); ++it) view << QString::fromLatin1("$Time=" + FormatDateTime(*it));
  if (cursor_ < 0) view << kWaitLine;
  view += lines_.mid(cursor_ < 0 ? 0 : cursor_);
  return view;
}

void MasterScript::Insert(int index, const QString& line) {
  const int first = running_ ? (cursor_ < 0 ? 0 : cursor_) : 0;
  // A row among the holds or the wait counts as the first line still to run: with one hold and the
  // cursor at 4, rows 0 and 1 both insert at 4, and row 2 at 5.
  const int at = index < 0 ? static_cast<int>(lines_.size()) : first + std::max(0, index - Prefix());
  lines_.insert(std::min<qsizetype>(at, lines_.size()), line);
  emit changed();
}

bool MasterScript::Remove(int index) {
  if (index < 0) return false;
  if (running_) {
    const int holds = static_cast<int>(holds_.size());
    if (index < holds) {
      // The view lists holds newest first while the vector has the newest last, so row 0 is the
      // last element.
      holds_.erase(holds_.end() - 1 - index);
      emit changed();
      return true;
    }
    if (cursor_ < 0 && index == holds) {
      cursor_ = 0;  // the wait for load
      emit changed();
      return true;
    }
  }
  const int first = running_ ? (cursor_ < 0 ? 0 : cursor_) : 0;
  // Rows of the prefix have returned by now, so the difference cannot be negative.
  const qsizetype at = first + (index - Prefix());
  if (at >= lines_.size()) return false;
  lines_.removeAt(at);
  emit changed();
  return true;
}

void MasterScript::Clear() {
  if (lines_.isEmpty() && holds_.empty() && cursor_ == 0) return;
  lines_.clear();
  holds_.clear();
  cursor_ = 0;
  emit changed();
}

bool ReadMasterFile(const QString& path, QStringList& lines, QList<int>* tooLong) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  lines.clear();
  if (tooLong) tooLong->clear();
  FileLines read(file, kMaxMasterLine);
  QByteArray text;
  while (read.Next(text)) {
    // Whole or not at all: the tail of a long comment must not run as a command.
    if (read.TooLong()) {
      if (tooLong) *tooLong << read.Number();
      continue;
    }
    lines << QString::fromLatin1(text);
  }
  return true;
}

bool WriteMasterFile(const QString& path, const QStringList& lines, QString& why) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    why = file.errorString();
    return false;
  }
  // Writes go unchecked because QSaveFile remembers a failed one and then refuses to commit, which
  // leaves the old file in place.
  for (const QString& line : lines) file.write(line.toLatin1() + '\n');
  if (!file.commit()) {
    why = file.errorString();
    return false;
  }
  return true;
}

QByteArray FormatDateTime(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[80];
  std::snprintf(text, sizeof text, "%02d/%02d/%4lld,%02d:%02d:%02d ", tm.tm_mon + 1, tm.tm_mday,
                static_cast<long long>(tm.tm_year) + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

}  // namespace tarnvik
