#pragma once

#include <memory>
#include <string>

#include "ptt/modem_lines.h"
#include "ptt/ptt_line.h"

namespace tarnvik {

// Keys with one modem line (RTS or DTR) of a serial port; the port is held only while keyed.
class SerialLinePtt : public PttLine {
 public:
  SerialLinePtt(std::unique_ptr<ModemLines> lines, ModemLines::Line line, std::string port);
  SerialLinePtt(const SerialLinePtt&) = delete;
  SerialLinePtt& operator=(const SerialLinePtt&) = delete;
  ~SerialLinePtt() override;

  bool Key(bool on, std::string& error) override;
  bool Keyed() const override { return keyed_; }
  std::string Describe() const override;

 private:
  bool KeyOn(std::string& error);
  bool KeyOff(std::string& error);

  std::unique_ptr<ModemLines> lines_;
  ModemLines::Line line_;
  std::string port_;
  bool open_ = false;
  bool keyed_ = false;
};

}  // namespace tarnvik
