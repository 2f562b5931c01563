#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

namespace tarnvik {

// The operator log's lines for the web console, numbered from 1 in the order written.
// Keeps the newest kKept. Window thread.
class WebLogBook : public QObject {
  Q_OBJECT
 public:
  static constexpr int kKept = 2000;
  static constexpr int kTail = 500;

  struct Line {
    qint64 seq = 0;
    QString time;  // "hh:mm:ss" as the log writes it
    QString text;
  };

  // A line as the operator log writes it: "hh:mm:ss > text".
  void Add(const QByteArray& logLine);
  // The lines after seq; since 0: the newest kTail.
  QList<Line> Since(qint64 seq) const;
  qint64 Next() const { return next_; }

 signals:
  void added(const tarnvik::WebLogBook::Line& line);

 private:
  QList<Line> lines_;
  qint64 next_ = 1;
};

}  // namespace tarnvik
