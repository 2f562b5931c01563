/*
 * Picks the keying line that fits a setting's method and hands its ownership to the caller. Serial
 * methods differ only in which modem line they drive, and each gets its own port object. The
 * stand-alone class here only records the last Key call, so Keyed still answers for methods
 * without a device.
 */
#include "ptt/ptt_line.h"

#include <utility>

#include "ptt/hamlib_ptt.h"
#include "ptt/modem_lines.h"
#include "ptt/serial_line_ptt.h"

namespace tarnvik {
namespace {

// With VOX the radio keys itself from the audio, so there is nothing to drive.
class NoPtt : public PttLine {
 public:
  explicit NoPtt(std::string description) : description_(std::move(description)) {}
  bool Key(bool on, std::string&) override {
    keyed_ = on;
    return true;
  }
  bool Keyed() const override { return keyed_; }
  std::string Describe() const override { return description_; }

 private:
  std::string description_;
  bool keyed_ = false;
};

}  // namespace

std::unique_ptr<PttLine> MakePttLine(const PttSetting& setting) {
  switch (setting.method) {
    // Leaves the switch for the final return, which also catches a value outside the enumerators,
    // so the result is never null.
    case PttSetting::Method::kNone:
      break;
    case PttSetting::Method::kVox:
      return std::make_unique<NoPtt>("VOX");
    case PttSetting::Method::kHamlib:
      return std::make_unique<HamlibPtt>(setting.rigModel, setting.port, setting.baud);
    case PttSetting::Method::kRts:
      return std::make_unique<SerialLinePtt>(std::make_unique<SerialModemLines>(),
                                             ModemLines::kRts, setting.port);
    case PttSetting::Method::kDtr:
      return std::make_unique<SerialLinePtt>(std::make_unique<SerialModemLines>(),
                                             ModemLines::kDtr, setting.port);
  }
  return std::make_unique<NoPtt>("none");
}

}  // namespace tarnvik
