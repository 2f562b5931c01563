#pragma once

#include <QByteArray>

#include "programming/programming_context.h"
#include "programming/text_macros.h"

namespace tarnvik {

// Sends a channel's current entry: a "$" entry to the command interpreter, a file name
// as header.txt (with macros) and the file, framed by the status codes and the lock.
class TransmitFile {
 public:
  TransmitFile(ProgrammingContext& context, TextMacros& macros, CommandInterpreter& interpreter)
      : context_(context), macros_(macros), interpreter_(interpreter) {}

  // channel 0..15; the caller has queued the mode, CODE_CARRIER_ON and CODE_ON.
  void TXFile(int channel);

  // "Channel-%i" with channel + 1.
  static QByteArray ChannelDirectory(int channel);

 private:
  void DoHeader(int channel, CPSKGen& generator);
  // The combo's edit text as the bytes the file names are made of.
  QByteArray CurrentEntry(int channel) const;
  // The pump may run Stop, which destroys the generator: false once the channel no
  // longer has the one the transmission started on.
  bool StillRunning(int channel, const CPSKGen& generator) const;
  // Pushes the entry; StillRunning afterwards, as Push may pump too.
  bool Send(int channel, CPSKGen& generator, int entry) const;
  void Pump() const;

  ProgrammingContext& context_;
  TextMacros& macros_;
  CommandInterpreter& interpreter_;
};

}  // namespace tarnvik
