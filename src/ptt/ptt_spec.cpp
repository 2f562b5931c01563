/*
 * Turns colon-separated text such as "rts:PORT" into a keying setup and back. ParsePttSpec splits
 * the text, picks the branch by the lowercased first field and lets ParseHamlib or ParseSerial
 * check the rest. FormatPttSpec does the reverse and checks nothing.
 */
#include "ptt/ptt_spec.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace tarnvik {
namespace {

// The result has at least one field, even for empty text, so fields[0] may be read unchecked. The
// views point into the caller's text and must not outlive it.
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
  // Zero, negative and overflowing numbers fail here too, and value keeps what it held.
  if (ec != std::errc() || end != text.data() + text.size() || parsed <= 0) return false;
  value = parsed;
  return true;
}

bool ParseHamlib(const std::vector<std::string_view>& fields, PttSpec& spec, std::string& error) {
  if (fields.size() > 4) {
    error = "too many fields for hamlib";
    return false;
  }
  if (fields.size() < 2 || !ParsePositive(fields[1], spec.rigModel)) {
    error = "rig model must be a positive number";
    return false;
  }
  // The port may be empty: "hamlib:1::9600" gives model 1, no port and 9600 baud.
  if (fields.size() >= 3) spec.port = fields[2];
  if (fields.size() == 4 && !ParsePositive(fields[3], spec.baud)) {
    error = "baud rate must be a positive number";
    return false;
  }
  return true;
}

bool ParseSerial(const std::vector<std::string_view>& fields, const std::string& method,
                 PttSpec& spec, std::string& error) {
  // A port name that holds a colon splits into extra fields and is refused here.
  if (fields.size() > 2) {
    error = "too many fields for " + method;
    return false;
  }
  if (fields.size() < 2 || fields[1].empty()) {
    error = "serial port missing";
    return false;
  }
  spec.port = fields[1];
  return true;
}

}  // namespace

bool ParsePttSpec(std::string_view text, PttSpec& spec, std::string& error) {
  const std::vector<std::string_view> fields = SplitFields(text);
  const std::string method = Lower(fields[0]);
  // The helpers may fill part of this before they fail, so the caller's spec is assigned only at
  // the end.
  PttSpec parsed;
  bool ok = false;
  if (method.empty()) {
    error = "PTT method missing";
  } else if (method == "none" || method == "vox") {
    parsed.method = method == "none" ? PttSpec::Method::kNone : PttSpec::Method::kVox;
    // "vox:" is refused as well, since the trailing colon makes a second, empty field.
    ok = fields.size() == 1;
    if (!ok) error = method + " takes no settings";
  } else if (method == "hamlib") {
    parsed.method = PttSpec::Method::kHamlib;
    ok = ParseHamlib(fields, parsed, error);
  } else if (method == "rts" || method == "dtr") {
    parsed.method = method == "rts" ? PttSpec::Method::kRts : PttSpec::Method::kDtr;
    ok = ParseSerial(fields, method, parsed, error);
  } else {
    error = "unknown PTT method \"" + std::string(fields[0]) + "\"";
  }
  if (ok) spec = parsed;
  return ok;
}

std::string FormatPttSpec(const PttSpec& spec) {
  switch (spec.method) {
    case PttSpec::Method::kNone:
      return "none";
    case PttSpec::Method::kVox:
      return "vox";
    case PttSpec::Method::kHamlib: {
      // The second colon is written even when the port is empty, which keeps the baud rate in the
      // fourth field.
      std::string text = "hamlib:" + std::to_string(spec.rigModel) + ":" + spec.port;
      // A rate of 0 must be left out, because ParseHamlib refuses "0".
      if (spec.baud > 0) text += ":" + std::to_string(spec.baud);
      return text;
    }
    case PttSpec::Method::kRts:
      return "rts:" + spec.port;
    case PttSpec::Method::kDtr:
      return "dtr:" + spec.port;
  }
  return "none";
}

}  // namespace tarnvik
