#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>
#include <string>

#include "programming/programming_context.h"
#include "programming/text_macros.h"

namespace tarnvik {

// Sends a channel's next entry: a "$" entry to the command interpreter, a file name as
// header.txt (with macros) and the file, framed by the status codes and the lock. A file
// that cannot be sent puts nothing on the air; the log says why, once.
class TransmitFile {
 public:
  TransmitFile(ProgrammingContext& context, TextMacros& macros, CommandInterpreter& interpreter);

  // channel 0..15; the caller has started the transmission (mode, carrier, on).
  void SendNext(int channel);
  // The next entry names a file that cannot be sent: told (once), and true, so that the
  // schedule passes on to the entry after it without starting anything on the air.
  bool Unsendable(int channel);

  // Why a file of the channel's folder cannot be sent (missing, a directory, unreadable,
  // outside the folder); empty when it can.
  static QString WhyUnsendable(const StationFiles& files, int channel, const QString& entry);
  // "Channel-%i" with channel + 1.
  static QByteArray ChannelDirectory(int channel);

 private:
  // The header expanded, or none (told once while it stays missing).
  std::optional<std::string> Header(int channel);
  // The next entry as the bytes the file names are made of.
  QByteArray NextEntry(int channel) const;
  // The file as the station opens it.
  QString FilePath(int channel, const QByteArray& entry) const;
  // Remembers the failure and tells it the first time; false when the entry can be sent.
  bool Refuse(int channel, const QByteArray& entry);

  ProgrammingContext& context_;
  TextMacros& macros_;
  CommandInterpreter& interpreter_;
  std::array<bool, kChannelCount> headerMissingTold_{};
};

}  // namespace tarnvik
