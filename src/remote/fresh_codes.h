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
// PASSWORD.ini. The lines say where they are and what they are, for stdout and the
// operator log; nothing when the station has no PASSWORD.ini. On a failure the one line
// says why and the file is left as it was.
struct FreshCodes {
  bool ok = true;
  QList<QByteArray> lines;
};
FreshCodes GiveFreshCodes(const StationFiles& files);

}  // namespace tarnvik
