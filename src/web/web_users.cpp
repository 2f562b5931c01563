/*
 * Checks names, masks and passwords, and reads and rewrites the users file, one user to a line.
 * Reader and writer split lines with the same Words, so they agree on which name a line holds.
 * Reading skips a line it cannot parse, while storing keeps it, so a change to one user does not
 * lose comments or odd lines.
 */
#include "web/web_users.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <cstdlib>
#include <sodium.h>
#include <string>

#include "station/file_lines.h"

namespace tarnvik {
namespace {

// A user's line is a name, a hash and a mask: far less than this.
constexpr qsizetype kMaxLine = 4095;

bool SodiumReady() {
  // The static runs sodium_init once; it returns 1 when the library was set up elsewhere already,
  // which counts as ready too.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

QList<QByteArray> Words(const QByteArray& line) {
  QList<QByteArray> words;
  for (const QByteArray& w : line.simplified().split(' '))
    if (!w.isEmpty()) words << w;
  return words;
}

}  // namespace

// With no spaces, '#' or ';' allowed, a name stays one word in its line and cannot turn the line
// into a comment.
bool ValidWebUserName(const QByteArray& name) {
  if (name.isEmpty() || name.size() > 32) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool ParseWebMask(const QByteArray& text, std::uint32_t& mask) {
  if (text.isEmpty() || text.size() > 24) return false;
  const std::string s = text.toStdString();
  char* end = nullptr;
  const unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (end == s.c_str() || *end != '\0') return false;
  // The cast keeps the low 32 bits: "4294967297" gives 1. Text such as "12x" has failed above,
  // leaving mask untouched.
  mask = static_cast<std::uint32_t>(v);
  return true;
}

QByteArray HashWebPassword(const QByteArray& password) {
  if (!SodiumReady()) return {};
  char out[crypto_pwhash_STRBYTES];
  // The string carries its own random salt and limits, so one password hashes differently each
  // time and verifying needs nothing else.
  if (crypto_pwhash_str(out, password.constData(), static_cast<unsigned long long>(password.size()),
                        crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return {};
  return QByteArray(out);
}

bool VerifyWebPassword(const QByteArray& hash, const QByteArray& password) {
  // crypto_pwhash_STRBYTES counts the final NUL, so a hash must be shorter than that.
  if (!SodiumReady() || hash.isEmpty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  const QByteArray terminated = hash;  // constData() is NUL-terminated
  return crypto_pwhash_str_verify(terminated.constData(), password.constData(),
                                  static_cast<unsigned long long>(password.size())) == 0;
}

QByteArray WebUserLine(const WebUser& user) {
  // Padded to eight digits: mask 0x10001 is written as 0x00010001.
  return user.name + ' ' + user.hash + " 0x" + QByteArray::number(user.mask, 16).rightJustified(8, '0').toUpper() +
         (user.admin ? " admin" : "");
}

QList<WebUser> ReadWebUsers(const QString& path, QStringList* problems) {
  QList<WebUser> users;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return users;
  FileLines lines(file, kMaxLine);
  QByteArray line;
  // A file of users is small; one that is not is no file of ours.
  while (lines.Number() < 10000 && lines.Next(line)) {
    const int number = lines.Number();
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith('#') || line.startsWith(';')) continue;
    const QList<QByteArray> w = Words(line);
    WebUser user;
    bool ok = !lines.TooLong() && (w.size() == 3 || (w.size() == 4 && w[3] == "admin")) && ValidWebUserName(w[0]) &&
              w[1].startsWith("$argon2") && ParseWebMask(w[2], user.mask);
    if (!ok) {
      if (problems) *problems << QString("%1 line %2 cannot be read - skipped").arg(path).arg(number);
      continue;
    }
    user.name = w[0];
    user.hash = w[1];
    user.admin = w.size() == 4;
    users << user;
  }
  return users;
}

bool StoreWebUser(const QString& path, const WebUser& user, QString& why) {
  QList<QByteArray> lines;
  QFile old(path);
  if (old.exists()) {
    if (!old.open(QIODevice::ReadOnly)) {
      why = path + " cannot be read";
      return false;
    }
    for (QByteArray line : WithoutByteOrderMark(old.readAll()).split('\n')) {
      if (line.endsWith('\r')) line.chop(1);
      const QList<QByteArray> w = Words(line);
      // Drops every line of this user, so duplicates shrink to the one new line, which goes to the
      // end.
      if (!w.isEmpty() && w[0] == user.name) continue;
      lines << line;
    }
    while (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  }
  lines << WebUserLine(user);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    why = path + " cannot be written";
    return false;
  }
  // Set before the hashes are written, so they go into a file only its owner can open.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  file.write(lines.join('\n') + '\n');
  // QSaveFile writes to a temporary file and replaces the old one only here. A failed write makes
  // commit fail, which leaves the old file as it was.
  if (!file.commit()) {
    why = path + " cannot be written";
    return false;
  }
  return true;
}

}  // namespace tarnvik
