#pragma once

#include <QByteArray>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace tarnvik {

class ChannelControl;
class StationClock;

// The text macros: "^" and the character after it become the date, the time, the
// station's call sign or bell characters. One escape flag for the whole program: a
// caret from any channel or caller makes the next byte from any of them a macro
// character.
class TextMacros {
 public:
  // The call sign as it stands when a macro asks for it; none: ^C is no macro.
  using Callsign = std::function<std::string()>;
  explicit TextMacros(const StationClock& clock, Callsign callsign = {})
      : clock_(clock), callsign_(std::move(callsign)) {}

  // Text with its macros expanded, as it goes on the air.
  QByteArray Expand(const QByteArray& bytes);
  // Queues one byte of text on the channel, with macro expansion; false when the
  // channel did not take it.
  bool TextChar(ChannelControl& channel, std::uint8_t byte);
  bool Escaped() const { return escape_; }

 private:
  const StationClock& clock_;
  Callsign callsign_;
  bool escape_ = false;  // shared by all channels and callers
};

// The expansion of a macro character at a moment (seconds since 1970, local time as the
// TZ environment gives it) for a station's call sign, each byte masked to 7 bits; empty
// when c is no macro (^C without a call sign is none).
QByteArray ExpandMacro(char c, std::time_t moment, const QByteArray& callsign = {});

// The ^T form of a zone: time5 alone for an empty (or blank) zone name, otherwise
// "(name)" for one word and "(initials)" of the first three words for more.
QByteArray FormatZone(const QByteArray& time5, const char* zoneName);

}  // namespace tarnvik
