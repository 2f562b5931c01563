/*
 * Takes a new password from a terminal or from one line of input, checks it, hashes it and stores
 * the user. StoreWebUser comes last, after the reading, the comparison, the length check and the
 * hash have all passed, so a failure in any of those leaves the users file untouched.
 */
#include "app/web_user_command.h"

#include <QDir>
#include <termios.h>
#include <unistd.h>

#include "web/web_users.h"

namespace tarnvik {
namespace {

constexpr int kMinPassword = 8;
constexpr int kMaxPassword = 1024;

// One line without its end; false at the end of the input.
bool ReadLine(std::FILE* in, std::string& line) {
  line.clear();
  int c = 0;
  while ((c = std::fgetc(in)) != EOF && c != '\n') {
    // Keeps up to 1025 bytes, one past the limit, so that an overlong password fails the length
    // check instead of being cut to one that passes. The rest of the line is read and dropped.
    if (line.size() <= static_cast<std::size_t>(kMaxPassword)) line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // A last line without a newline still counts. An empty line that has one returns true and is
  // left to the length check.
  return c != EOF || !line.empty();
}

// The terminal's echo off while the password is typed, and back on whatever happens.
bool AskHidden(std::FILE* in, std::FILE* err, const char* prompt, std::string& line) {
  const int fd = fileno(in);
  termios old{};
  const bool terminal = tcgetattr(fd, &old) == 0;
  if (terminal) {
    termios quiet = old;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    // The newline is still echoed, so the next prompt or message starts on a line of its own.
    quiet.c_lflag |= ECHONL;
    // TCSAFLUSH also discards what was typed before the prompt and not yet read.
    tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  std::fputs(prompt, err);
  std::fflush(err);
  const bool ok = ReadLine(in, line);
  if (terminal) tcsetattr(fd, TCSAFLUSH, &old);
  return ok;
}

}  // namespace

int RunWebUserCommand(const StationFiles& files, const std::string& name, std::uint32_t mask, bool admin,
                      std::FILE* in, std::FILE* err) {
  std::string password;
  if (isatty(fileno(in))) {
    std::string again;
    if (!AskHidden(in, err, "Password: ", password) || !AskHidden(in, err, "Password again: ", again)) {
      std::fputs("tarnvik: --web-user: no password given - nothing written\n", err);
      return 1;
    }
    if (password != again) {
      std::fputs("tarnvik: --web-user: the two passwords differ - nothing written\n", err);
      return 1;
    }
  } else if (!ReadLine(in, password)) {
    std::fputs("tarnvik: --web-user: no password on standard input - nothing written\n", err);
    return 1;
  }
  // Both bounds are inclusive: 8 and 1024 bytes pass, 7 and 1025 do not.
  if (password.size() < static_cast<std::size_t>(kMinPassword) || password.size() > static_cast<std::size_t>(kMaxPassword)) {
    std::fprintf(err, "tarnvik: --web-user: a password of %d to %d characters - nothing written\n", kMinPassword,
                 kMaxPassword);
    return 1;
  }
  WebUser user;
  user.name = QByteArray::fromStdString(name);
  user.mask = mask;
  user.admin = admin;
  user.hash = HashWebPassword(QByteArray::fromStdString(password));
  // An empty hash is how HashWebPassword's failure shows here; it must not reach the file.
  if (user.hash.isEmpty()) {
    std::fputs("tarnvik: --web-user: the password could not be hashed (out of memory?) - nothing written\n", err);
    return 1;
  }
  QString why;
  if (!StoreWebUser(files.Path(kWebUsersFile), user, why)) {
    std::fprintf(err, "tarnvik: --web-user: %s - nothing written\n", why.toLocal8Bit().constData());
    return 1;
  }
  std::fprintf(err, "tarnvik: web user %s written to %s%s\n", name.c_str(),
               QDir(files.Root()).absoluteFilePath(kWebUsersFile).toLocal8Bit().constData(), admin ? " (admin)" : "");
  return 0;
}

}  // namespace tarnvik
