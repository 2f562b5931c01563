#include "ptt/serial_line_ptt.h"

#include <utility>

namespace tarnvik {

SerialLinePtt::SerialLinePtt(std::unique_ptr<ModemLines> lines, ModemLines::Line line,
                             std::string port)
    : lines_(std::move(lines)), line_(line), port_(std::move(port)) {}

SerialLinePtt::~SerialLinePtt() {
  std::string ignored;
  KeyOff(ignored);
  // A failed unkey keeps the port; closing it is the last resort, as a tty's close drops
  // its modem lines (HUPCL).
  if (open_) lines_->Close();
}

bool SerialLinePtt::Key(bool on, std::string& error) {
  return on ? KeyOn(error) : KeyOff(error);
}

bool SerialLinePtt::KeyOn(std::string& error) {
  const bool opened_now = !open_;
  if (opened_now) {
    if (!lines_->Open(port_, error)) return false;
    open_ = true;
    // Opening raised the line already: drop it so only the explicit set below keys.
    if (!lines_->Set(line_, false, error)) {
      lines_->Close();
      open_ = false;
      return false;
    }
  }
  if (!lines_->Set(line_, true, error)) {
    if (opened_now) {
      lines_->Close();
      open_ = false;
    }
    return false;
  }
  keyed_ = true;
  return true;
}

bool SerialLinePtt::KeyOff(std::string& error) {
  if (!open_) return true;
  // On failure the port stays open so a retry, or the destructor, can unkey.
  if (!lines_->Set(line_, false, error)) return false;
  keyed_ = false;
  lines_->Close();
  open_ = false;
  return true;
}

std::string SerialLinePtt::Describe() const {
  return (line_ == ModemLines::kRts ? "RTS on " : "DTR on ") + port_;
}

}  // namespace tarnvik
