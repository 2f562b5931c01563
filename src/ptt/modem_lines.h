#pragma once

#include <string>

namespace tarnvik {

// A serial port's RTS and DTR outputs.
class ModemLines {
 public:
  enum Line { kRts, kDtr };
  virtual ~ModemLines() = default;
  virtual bool Open(const std::string& port, std::string& error) = 0;
  virtual bool Set(Line line, bool on, std::string& error) = 0;
  virtual void Close() = 0;
};

// Opening a tty on Linux raises both RTS and DTR; whoever keys with a line must clear it
// right after Open.
class SerialModemLines : public ModemLines {
 public:
  SerialModemLines() = default;
  SerialModemLines(const SerialModemLines&) = delete;
  SerialModemLines& operator=(const SerialModemLines&) = delete;
  ~SerialModemLines() override;

  bool Open(const std::string& port, std::string& error) override;
  bool Set(Line line, bool on, std::string& error) override;
  void Close() override;

 private:
  int fd_ = -1;
  std::string port_;
};

}  // namespace tarnvik
