#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "web/web_users.h"

namespace tarnvik {

// What a web user may read of the operator log. An admin reads every line as written.
// Anybody else reads a line only when every channel it names is one they may view, or
// when it names none and no address either (the station's own lines: Run, Stop, the
// drive); in what they read, every network address is replaced by kHiddenAddress, so
// nobody learns where another user is.
//
// A line names a channel in one of the forms the log's texts use: "Channel 3",
// "channel 3", "channels 3 and 5", "Channel-3/NEWS.TXT", "on Ch 3", "TXFile-GLB_locked[3]",
// a telnet "Port 6002" (the station's first port is channel 1's) and a master command
// "$Stop=3" (Start, Stop, Wrap, WrapOff, CWID, Reload, Mode).
class LogView {
 public:
  static constexpr const char* kHiddenAddress = "(address hidden)";

  // telnetPortBase: channel 1's telnet port, 0 for none.
  explicit LogView(int telnetPortBase) : telnetPortBase_(telnetPortBase) {}

  // The channels (0..15) the text names, each once, in order.
  QList<int> ChannelsNamed(const QString& text) const;
  // The text as the user may read it; none when the line is not for them.
  std::optional<QString> For(const WebUser& user, const QString& text) const;
  // The text with every IPv4 and IPv6 address replaced, and whether it had any.
  static QString WithoutAddresses(const QString& text, bool* had = nullptr);

 private:
  int telnetPortBase_;
};

}  // namespace tarnvik
