#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <mutex>

namespace tarnvik {

class Panel;
class StationClock;

// The operator log: one file per local day in the log directory, every line also in
// the Panel's status list with the newest selected. The status list keeps the newest
// kShownLines or so (a station runs for months; the files keep every line). Window thread; the engine's lines
// arrive here posted.
//
// When the day's file cannot be opened, only kCannotOpenText goes to the status list
// (the selection stays) and to the mirror, so a headless operator sees it too. When
// writing to an opened file fails, the line is still shown and mirrored: the operator
// keeps it even though the file does not.
class OperatorLog {
 public:
  static constexpr int kMaxText = 243;  // longer texts are cut
  static constexpr int kShownLines = 2000;
  // Dropped at once when the list is this much over, so that a view rebuilds seldom.
  static constexpr int kDropLines = 500;
  static constexpr const char* kCannotOpenText = "Cannot open LOG file,check for LOG directory.";
  static constexpr const char* kDirectory = "Log";

  OperatorLog(Panel& panel, const StationClock& clock, QString directory = kDirectory);

  // Text is plain bytes, as the files it comes from.
  void WriteLog(const QByteArray& text);
  // Headless: every line (without its line end) also goes here.
  void SetMirror(std::function<void(const QByteArray& line)> mirror);
  // Every line as the mirror gets it, for another reader (the web console). Window thread.
  void SetReader(std::function<void(const QByteArray& line)> reader) { reader_ = std::move(reader); }

 private:
  // False if the file could not be opened.
  bool Append(const QString& path, const QByteArray& line);
  void Mirror(const QByteArray& line);
  void Show(const QByteArray& line);

  Panel& panel_;
  const StationClock& clock_;
  QString directory_;
  std::mutex mutex_;  // guards the file and mirror_
  std::function<void(const QByteArray&)> mirror_;
  std::function<void(const QByteArray&)> reader_;
};

}  // namespace tarnvik
