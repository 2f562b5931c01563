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
// Every line goes to the recent lines, the mirror and the reader whatever becomes of the
// file. When the day's file cannot be opened, kCannotOpenText goes before the line; when
// writing it fails (a full disk), a line saying so: once, until a line reaches the file
// again. FileFailed() keeps that it happened, for a headless run's exit code.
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
  // A line could not be written to its file since the log was made.
  bool FileFailed() const;

 signals:
  // A line was added to Recent(), and perhaps the oldest dropped.
  void recentChanged();

 private:
  enum class Kept { kYes, kCannotOpen, kCannotWrite };
  // why: the system's text when the file could not be written.
  Kept Append(const QString& path, const QByteArray& line, QString& why);
  void Mirror(const QByteArray& line);
  void Show(const QByteArray& line);

  const StationClock& clock_;
  QString directory_;
  QStringList recent_;
  mutable std::mutex mutex_;  // guards the file, mirror_ and the failure flags
  bool failing_ = false;      // the last line did not reach its file: said already
  bool failed_ = false;
  std::function<void(const QByteArray&)> mirror_;
  std::function<void(const QByteArray&)> reader_;
};

}  // namespace tarnvik
