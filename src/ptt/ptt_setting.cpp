/*
 * Converts a keying setting between its text form and PttSetting. ParsePttSetting splits the text
 * at colons, and the lower-cased first field selects how the rest is read. Hamlib settings are
 * parsed from the unsplit text, because a network address has a colon of its own. FormatPttSetting
 * writes the text form back.
 */
#include "ptt/ptt_setting.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace tarnvik {
namespace {

// The fields are views into the given text and must not outlive it. There is at least one field,
// even for empty text, so fields[0] exists; "rts:" gives "rts" and an empty second field.
std::vector<std::string_view> SplitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  for (;;) {
    const size_t colon = text.find(':');
    fields.push_back(text.substr(0, colon));
    if (colon == std::string_view::npos) return fields;
    text.remove_prefix(colon + 1);
  }
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// from_chars stops at the first non-digit, so "5x" would pass without the end check.
bool ParsePositive(std::string_view text, int& value) {
  int parsed = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // A number too large for int sets ec and is refused as well; value changes only on success.
  if (ec != std::errc() || end != text.data() + text.size() || parsed <= 0) return false;
  value = parsed;
  return true;
}

// PORT[:BAUD] after the model. A serial device (a path, or nothing) may be followed by
// its speed; anything else is a network address such as rigctld's "localhost:4532",
// whose colon belongs to it.
bool ParseHamlib(std::string_view text, PttSetting& setting, std::string& error) {
  const size_t modelEnd = text.find(':');
  if (!ParsePositive(text.substr(0, modelEnd), setting.rigModel)) {
    error = "rig model must be a positive number";
    return false;
  }
  if (modelEnd == std::string_view::npos) return true;
  const std::string_view rest = text.substr(modelEnd + 1);
  const size_t colon = rest.rfind(':');
  const std::string_view head = rest.substr(0, colon);
  // "localhost:4532" has a head that does not start with "/", so all of it becomes the port.
  // "/dev/ttyS0:9600" goes on to be split into port and speed, and so does ":9600", with an empty
  // port.
  if (colon == std::string_view::npos || (!head.empty() && head.front() != '/')) {
    setting.port = rest;
    return true;
  }
  if (head.find(':') != std::string_view::npos) {
    error = "too many fields for hamlib";
    return false;
  }
  setting.port = head;
  if (!ParsePositive(rest.substr(colon + 1), setting.baud)) {
    error = "baud rate must be a positive number";
    return false;
  }
  return true;
}

bool ParseSerial(const std::vector<std::string_view>& fields, const std::string& method,
                 PttSetting& setting, std::string& error) {
  if (fields.size() > 2) {
    error = "too many fields for " + method;
    return false;
  }
  if (fields.size() < 2 || fields[1].empty()) {
    error = "serial port missing";
    return false;
  }
  setting.port = fields[1];
  return true;
}

}  // namespace

bool ParsePttSetting(std::string_view text, PttSetting& setting, std::string& error) {
  const std::vector<std::string_view> fields = SplitFields(text);
  const std::string method = Lower(fields[0]);
  PttSetting parsed;
  bool ok = false;
  if (method.empty()) {
    error = "PTT method missing";
  } else if (method == "none" || method == "vox") {
    parsed.method = method == "none" ? PttSetting::Method::kNone : PttSetting::Method::kVox;
    ok = fields.size() == 1;
    if (!ok) error = method + " takes no settings";
  } else if (method == "hamlib") {
    parsed.method = PttSetting::Method::kHamlib;
    // For a bare "hamlib" the offset would be 7 in a text of 6, where substr throws; the clamp
    // gives an empty rest, reported as a bad rig model.
    ok = ParseHamlib(text.substr(std::min(text.size(), fields[0].size() + 1)), parsed, error);
  } else if (method == "rts" || method == "dtr") {
    parsed.method = method == "rts" ? PttSetting::Method::kRts : PttSetting::Method::kDtr;
    ok = ParseSerial(fields, method, parsed, error);
  } else {
    error = "unknown PTT method \"" + std::string(fields[0]) + "\"";
  }
  // The caller's setting is replaced only as a whole, so a failure halfway leaves it unchanged.
  if (ok) setting = parsed;
  return ok;
}

std::string FormatPttSetting(const PttSetting& setting) {
  switch (setting.method) {
    case PttSetting::Method::kNone:
      return "none";
    case PttSetting::Method::kVox:
      return "vox";
    case PttSetting::Method::kHamlib: {
      // The colon before the port is written even when the port is empty: "hamlib:1::9600" reads
      // back as model 1, no port, 9600 baud.
      std::string text = "hamlib:" + std::to_string(setting.rigModel) + ":" + setting.port;
      if (setting.baud > 0) text += ":" + std::to_string(setting.baud);
      return text;
    }
    case PttSetting::Method::kRts:
      return "rts:" + setting.port;
    case PttSetting::Method::kDtr:
      return "dtr:" + setting.port;
  }
  return "none";
}

}  // namespace tarnvik
