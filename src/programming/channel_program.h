#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "signal/channel_values.h"

namespace tarnvik {

// A channel's program: the current entry (the next thing the schedule transmits or
// executes, which the operator may edit) and the entries still to come, in file order.
// An entry beginning "$-" is a caption, shown and never executed. The window's
// schedule combo is a view of it. Window thread.
class ChannelProgram : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  const QString& Current() const { return current_; }
  const QStringList& Entries() const { return entries_; }
  bool IsCaption() const { return current_.startsWith("$-"); }

  // The operator's typing, or a command that sets what comes next.
  void SetCurrent(const QString& entry);
  // A note for whoever watches the channel ("$- " in front): never transmitted.
  void SetCaption(const QString& text) { SetCurrent("$- " + text); }
  // The program is over: the caption and nothing to come.
  void EndWithCaption(const QString& text);
  // header.txt could not be opened: the message takes the current entry's place, so the
  // file step reads it as the name of the file (and fails on it) until it is changed.
  void SetHeaderFailure(const QString& message) { SetCurrent(message); }

  // A freshly loaded schedule: its entries, no current entry yet.
  void Load(const QStringList& entries);
  void Append(const QString& entry);
  // No current entry and nothing to come.
  void Clear();
  // The first entry to come becomes the current one; false (and nothing changes) when
  // none is left, so the last entry is sent again whenever the channel is free.
  bool Advance();

 signals:
  void changed();

 private:
  QString current_;
  QStringList entries_;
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
