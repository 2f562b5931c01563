#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace tarnvik {

// The master script: its lines as loaded or edited, comments and blank lines kept, which
// Save writes back as they are. A run never changes them: it moves a cursor over them,
// and a wait is a hold on the cursor, not a rewritten line. Window thread.
class MasterScript : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kFileName = "Master.lst";
  // What runs first after a load: a short wait, so the channels' schedules are in.
  static constexpr const char* kWaitLine = "$Wait=5 // Wait for Load";

  using QObject::QObject;

  const QStringList& Lines() const { return lines_; }
  // The script replaced; it runs from the wait for load, or from its first line.
  void Load(const QStringList& lines, bool waitFirst = true);

  // Running. The cursor is on the next line to run: -1 for the wait for load.
  // From the wait for load again, no holds: a new run.
  void Restart();
  int Cursor() const { return cursor_; }
  // Blank lines are passed over; they cost no second.
  bool HasNext() const { return NextIndex() < lines_.size() || cursor_ < 0; }
  QString Next() const;
  // Past the line Next() gave.
  void Advance();
  // Nothing more runs until the next Restart or Load ($Kill).
  void Finish();

  // Holds keep the cursor where it is until their moment is past; the newest first, as
  // a wait on top of another holds first.
  void Hold(std::int64_t until);
  bool Held() const { return !holds_.empty(); }
  std::int64_t HoldUntil() const { return holds_.empty() ? 0 : holds_.back(); }
  void Release();
  // Every hold ends that much later: the script stood still while the station was off
  // the air, and its waits keep the time they had left.
  void Postpone(std::int64_t seconds);

  // What the window and the web console show: while the station runs the holds (as the
  // $Time lines they stand for), the wait for load and the lines still to run; stopped,
  // the whole script. Edits name a line of this view.
  void SetRunning(bool running);
  bool Running() const { return running_; }
  QStringList View() const;
  // Before line `index` of the view; -1 or past its end: at the end.
  void Insert(int index, const QString& line);
  // False for an index outside the view.
  bool Remove(int index);
  void Clear();

 signals:
  void changed();

 private:
  qsizetype NextIndex() const;
  // The view's rows before the script's lines while running: holds and the wait.
  int Prefix() const;

  QStringList lines_;
  int cursor_ = 0;
  std::vector<std::int64_t> holds_;
  bool running_ = false;
};

// The longest line of Master.lst (and of a schedule) the station takes, in bytes.
inline constexpr qsizetype kMaxMasterLine = 255;
// Master.lst read as the script takes it: line ends and a byte-order mark removed; a line
// longer than kMaxMasterLine is left out whole, its number in tooLong. False when the
// file cannot be opened.
bool ReadMasterFile(const QString& path, QStringList& lines, QList<int>* tooLong = nullptr);
// Replaces the file with the lines, whole or not at all. False with why.
bool WriteMasterFile(const QString& path, const QStringList& lines, QString& why);
// "%02d/%02d/%4d,%02d:%02d:%02d " of the local time of a moment, as a $Time line takes it.
QByteArray FormatDateTime(std::int64_t seconds);

}  // namespace tarnvik
