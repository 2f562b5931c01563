#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

#include "station/station_files.h"

namespace tarnvik {

// A new telnet code: kFreshCodeLength letters and digits from libsodium's generator,
// beginning with a letter as PASSWORD.ini wants, without the look-alikes 0 O 1 I l.
// Empty if the generator cannot start.
inline constexpr int kFreshCodeLength = 16;
QByteArray FreshCode();

// PASSWORD.ini's text with every code replaced by newCode(): masks, comments and every
// other line as they were, the masks in their columns. codeLines gets each changed line
// without its line end.
QByteArray WithFreshCodes(const QByteArray& text, const std::function<QByteArray()>& newCode,
                          QList<QByteArray>& codeLines);

// A station made from the example gets codes of its own, all different, in its
// PASSWORD.ini. `lines` say where they are and what they are, for the operator's terminal
// (stdout) alone; `logLine` says where they are without them, for the operator log, which
// other users of the machine and the web console may read. Nothing when the station has
// no PASSWORD.ini. On a failure both say why and the file is left as it was.
struct FreshCodes {
  bool ok = true;
  QList<QByteArray> lines;
  QByteArray logLine;
};
FreshCodes GiveFreshCodes(const StationFiles& files);

}  // namespace tarnvik
