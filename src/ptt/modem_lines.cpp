#include "ptt/modem_lines.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tarnvik {
namespace {

// std::strerror may share a buffer between threads; the category message does not.
std::string ErrnoText(int code) { return std::generic_category().message(code); }

}  // namespace

SerialModemLines::~SerialModemLines() { Close(); }

bool SerialModemLines::Open(const std::string& port, std::string& error) {
  Close();
  // O_NONBLOCK: a port waiting for carrier detect must not hang the engine thread.
  const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + port + ": " + ErrnoText(errno);
    return false;
  }
  fd_ = fd;
  port_ = port;
  return true;
}

bool SerialModemLines::Set(Line line, bool on, std::string& error) {
  const char* name = line == kRts ? "RTS" : "DTR";
  const char* verb = on ? "set" : "clear";
  if (fd_ < 0) {
    error = std::string("cannot ") + verb + " " + name + ": no serial port open";
    return false;
  }
  int bits = line == kRts ? TIOCM_RTS : TIOCM_DTR;
  if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) != 0) {
    error = std::string("cannot ") + verb + " " + name + " on " + port_ + ": " + ErrnoText(errno);
    return false;
  }
  return true;
}

void SerialModemLines::Close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

}  // namespace tarnvik
