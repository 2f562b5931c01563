#pragma once

#include <QByteArray>
#include <string>

namespace tarnvik {

class Channels;
class StationModel;
class TextMacros;

// One writer on one channel, whichever door they came by (a telnet login, a web console
// session): whether their first typing is still to come.
struct RemoteWriter {
  bool firstTextDue = true;
  // Who they are, for the record of the air: "telnet 192.0.2.7 (PASSWORD.ini line 4)",
  // "web user alice".
  std::string source;
};

// The rules for a remote user's text, the same for every door. Text that finds the
// channel off (or still signing off its last user) switches it on with the welcome,
// a preamble for the receivers; a line end alone switches nothing on. The plan's RSID,
// when the run has it on, goes ahead of the text that switches the channel on and of a
// writer's first typing since signing in. The channel shows data while text goes out,
// and every character it sends comes back to the users as the echo. Window thread.
class RemoteText {
 public:
  RemoteText(StationModel& model, Channels& channels, TextMacros& macros)
      : model_(model), channels_(channels), macros_(macros) {}

  // False when the channel did not take the text (no engine, or its backlog is full).
  bool Send(RemoteWriter& writer, int channel, const QByteArray& typed, bool expandMacros);

 private:
  StationModel& model_;
  Channels& channels_;
  TextMacros& macros_;
};

}  // namespace tarnvik
