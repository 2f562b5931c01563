#pragma once

#include <QByteArray>
#include <optional>
#include <string>

#include "programming/programming_context.h"
#include "programming/text_macros.h"

namespace tarnvik {

// Sends a channel's current entry: a "$" entry to the command interpreter, a file name
// as header.txt (with macros) and the file, framed by the status codes and the lock.
class TransmitFile {
 public:
  TransmitFile(ProgrammingContext& context, TextMacros& macros, CommandInterpreter& interpreter)
      : context_(context), macros_(macros), interpreter_(interpreter) {}

  // channel 0..15; the caller has started the transmission (mode, carrier, on).
  void TXFile(int channel);

  // "Channel-%i" with channel + 1.
  static QByteArray ChannelDirectory(int channel);

 private:
  // The header expanded, or none (and the program's current entry says why).
  std::optional<std::string> Header(int channel);
  // The current entry as the bytes the file names are made of.
  QByteArray CurrentEntry(int channel) const;

  ProgrammingContext& context_;
  TextMacros& macros_;
  CommandInterpreter& interpreter_;
};

}  // namespace tarnvik
