#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <functional>

#include "station/station_files.h"

namespace tarnvik {

inline constexpr const char* kPasswordFile = "PASSWORD.ini";
inline constexpr const char* kBadHostFile = "BADHOST.ini";

// PASSWORD.ini is read line by line; only the first 511 bytes of a line are looked at.
inline constexpr int kPasswordPiece = 511;

// A piece of PASSWORD.ini that holds a code: its first word (the code, which begins with
// a letter and has at most 255 bytes) and its second (the channel mask); every other
// piece is a comment. The offsets are those of the words in the piece.
struct CodeLine {
  QByteArray code;
  QByteArray mask;
  qsizetype codeStart = 0;
  qsizetype maskStart = 0;
};
bool ReadCodeLine(const QByteArray& piece, CodeLine& out);
// The lines of a whole PASSWORD.ini, line ends included, so that they join back into the text.
QList<QByteArray> PasswordPieces(const QByteArray& text);

// The example station's codes are placeholders: codes that begin with "placeholder" (in
// any case) are read as codes, masks and all, but no login ever matches them, so a copy
// of the example lets nobody in until it has codes of its own.
inline const QByteArray kPlaceholderPrefix = "placeholder";
bool IsPlaceholderCode(const QByteArray& code);

// Looks the code up in PASSWORD.ini for channel index `channel`: AUTH_OK (and
// writePermission set from the channel's write bit), AUTH_NOT_ALLOWED, AUTH_NO_MATCH,
// AUTH_NO_FILE or AUTH_BAD_CHANNEL. Read afresh at every call, line by line: the first
// 511 bytes of a line are looked at, the rest of it is passed over, and a byte-order
// mark at the start of the file is no part of the first code. lineNumber, when given,
// gets the number (from 1) of the file's line whose code matched.
int CheckPassword(const StationFiles& files, const QByteArray& code, int channel, bool& writePermission,
                  int* lineNumber = nullptr);

// How long a line of BADHOST.ini bans: `hours` from the time stamp the station wrote
// on it (0: for ever), at `now`. A line without that stamp, as the operator writes
// them, bans for ever; an expired line stays in the file and no longer counts.
struct BanRule {
  QDateTime now;
  int hours = 0;
};

// True when the address text occurs anywhere in a line of BADHOST.ini that still bans,
// read afresh at every call. It is read in pieces, a line or the 255 bytes of it that
// fit; afterPiece, when given, runs after each piece that does not ban the address.
bool IsBadHost(const StationFiles& files, const QByteArray& address, const BanRule& rule,
               const std::function<void()>& afterPiece = {});
// Every line for ever.
inline bool IsBadHost(const StationFiles& files, const QByteArray& address,
                      const std::function<void()>& afterPiece = {}) {
  return IsBadHost(files, address, BanRule{}, afterPiece);
}

// The time stamp BadHostLine writes, read back from a piece of a line as UTC; invalid
// when the piece holds none.
QDateTime BadHostStamp(const QByteArray& piece);

// The line AddBadHost appends: address, three blanks, the UTC time as
// "Www Mmm dd hh:mm:ss yyyy" (day right-aligned in three), " UST\n".
QByteArray BadHostLine(const QByteArray& address, const QDateTime& utc);
// Appends that line to BADHOST.ini; false when the file cannot be written.
bool AddBadHost(const StationFiles& files, const QByteArray& address, const QDateTime& now);

}  // namespace tarnvik
