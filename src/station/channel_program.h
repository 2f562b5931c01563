#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

#include "signal/channel_values.h"

namespace tarnvik {

// A channel's program: the entries still to come (in file order), the next entry (the
// next thing the schedule transmits or executes, which the operator may set), the file
// that is on the air, and how the last attempt went. An entry beginning "$-" is a
// caption, shown and never executed. Window thread; the window's schedule box and the
// web console are views of it.
class ChannelProgram : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  const QString& Next() const { return next_; }
  const QStringList& Entries() const { return entries_; }
  bool IsCaption() const { return next_.startsWith("$-"); }
  // The file going out, from its transmission until the engine is past it; empty when none.
  const QString& OnAir() const { return onAir_; }
  // What the schedule box shows: the file on the air while one goes out, else the next entry.
  const QString& Shown() const { return onAir_.isEmpty() ? next_ : onAir_; }

  // The operator's choice, or a command that sets what comes next.
  void SetNext(const QString& entry);
  // A note for whoever watches the channel ("$- " in front): never transmitted.
  void SetCaption(const QString& text) { SetNext("$- " + text); }
  // The program is over: the caption and nothing to come.
  void EndWithCaption(const QString& text);

  // A freshly loaded schedule: its entries, no next entry yet, no failures remembered.
  void Load(const QStringList& entries);
  void Append(const QString& entry);
  // No next entry, nothing to come, nothing on the air.
  void Clear();
  // The first entry to come becomes the next one; false (and nothing changes) when none
  // is left, so the last entry is sent again whenever the channel is free.
  bool Advance();

  // A file of the program went out, or the engine is past it.
  void StartOnAir(const QString& entry);
  void EndOnAir();

  // An entry that could not be sent, with why. True the first time since the schedule was
  // loaded or an entry went out, so that a failure is told once, not at every tick.
  bool NoteFailure(const QString& entry, const QString& reason);
  bool Failed(const QString& entry) const { return failed_.contains(entry); }
  // The last failure since the last file that went out: empty when none.
  const QString& FailedEntry() const { return failedEntry_; }
  const QString& FailureReason() const { return failureReason_; }
  // Nothing of the schedule has gone out since it was loaded, and its last entry failed:
  // true the first time, for the one line that says the channel stays idle.
  bool NoteStalled();

 signals:
  void changed();

 private:
  void ForgetFailures();

  QString next_;
  QStringList entries_;
  QString onAir_;
  QSet<QString> failed_;
  QString failedEntry_;
  QString failureReason_;
  bool sentSinceLoad_ = false;
  bool stallTold_ = false;
};

// The programs of the sixteen channels, indexed 0..15.
class ChannelPrograms {
 public:
  ChannelPrograms();
  ChannelProgram& operator[](int channel) { return *programs_[channel]; }
  const ChannelProgram& operator[](int channel) const { return *programs_[channel]; }

 private:
  std::unique_ptr<ChannelProgram> programs_[kChannelCount];
};

}  // namespace tarnvik
