#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

namespace tarnvik {

class StationClock;

// The operator log: one file per local day in the log directory, and the newest lines of
// this run of the program for the window's status list (a station runs for months; the
// files keep every line, the list the newest kShownLines or so). Window thread; the
// engine's lines arrive here posted.
//
// When the day's file cannot be opened, only kCannotOpenText goes to the recent lines and
// to the mirror, so a headless operator sees it too. When writing to an opened file fails,
// the line is still kept and mirrored: the operator keeps it even though the file does not.
class OperatorLog : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMaxText = 243;  // longer texts are cut
  static constexpr int kShownLines = 2000;
  // Dropped at once when the list is this much over, so that a view rebuilds seldom.
  static constexpr int kDropLines = 500;
  static constexpr const char* kCannotOpenText = "Cannot open LOG file,check for LOG directory.";
  static constexpr const char* kDirectory = "Log";

  // directory: where the day files go (the station's Log folder).
  OperatorLog(const StationClock& clock, QString directory, QObject* parent = nullptr);

  // Text is plain bytes, as the files it comes from.
  void WriteLog(const QByteArray& text);
  // Headless: every line (without its line end) also goes here.
  void SetMirror(std::function<void(const QByteArray& line)> mirror);
  // Every line as the mirror gets it, for another reader (the web console). Window thread.
  void SetReader(std::function<void(const QByteArray& line)> reader) { reader_ = std::move(reader); }

  // The newest lines, "hh:mm:ss > text", oldest first.
  const QStringList& Recent() const { return recent_; }

 signals:
  // A line was added to Recent(), and perhaps the oldest dropped.
  void recentChanged();

 private:
  // False if the file could not be opened.
  bool Append(const QString& path, const QByteArray& line);
  void Mirror(const QByteArray& line);
  void Show(const QByteArray& line);

  const StationClock& clock_;
  QString directory_;
  QStringList recent_;
  std::mutex mutex_;  // guards the file and mirror_
  std::function<void(const QByteArray&)> mirror_;
  std::function<void(const QByteArray&)> reader_;
};

}  // namespace tarnvik
