#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

namespace tarnvik {

inline constexpr const char* kWebUsersFile = "WEBUSERS.ini";

// One line of WEBUSERS.ini: "NAME HASH MASK [admin]". The hash is libsodium's Argon2id
// string; the mask is PASSWORD.ini's: bit c lets the user view channel c + 1, bit
// 16 + c write to it.
struct WebUser {
  QByteArray name;
  QByteArray hash;
  std::uint32_t mask = 0;
  bool admin = false;

  bool MayView(int channel) const { return channel >= 0 && channel < 16 && (mask >> channel & 1u) != 0; }
  bool MayWrite(int channel) const { return MayView(channel) && (mask >> (16 + channel) & 1u) != 0; }
};

// Letters, digits, '.', '_' and '-', 1 to 32 of them.
bool ValidWebUserName(const QByteArray& name);
// As PASSWORD.ini reads a mask: C's base 0 (hex with 0x, octal with 0), modulo 2^32.
// False for text that is no number at all.
bool ParseWebMask(const QByteArray& text, std::uint32_t& mask);

// Argon2id with libsodium's interactive limits; empty when the library fails.
QByteArray HashWebPassword(const QByteArray& password);
bool VerifyWebPassword(const QByteArray& hash, const QByteArray& password);

// The users of the file; a line that cannot be read is skipped with its line number in
// problems. A missing file has no users.
QList<WebUser> ReadWebUsers(const QString& path, QStringList* problems = nullptr);
// Writes or replaces the user's line, keeping the others as they are. False with why.
bool StoreWebUser(const QString& path, const WebUser& user, QString& why);
QByteArray WebUserLine(const WebUser& user);

}  // namespace tarnvik
