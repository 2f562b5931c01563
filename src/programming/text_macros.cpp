#include "programming/text_macros.h"

#include <locale.h>
#include <time.h>

#include <QList>

#include "station/station_clock.h"
#include "channel/channel_control.h"

namespace tarnvik {
namespace {

constexpr std::size_t kBufferSize = 80;
constexpr int kTimeLength = 5;  // "HH:MM" of "%X"

// Names of days and months go out in English whatever the operator's locale is.
locale_t PosixLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return locale;
}

QByteArray Format(const char* format, const std::tm& tm) {
  char buffer[kBufferSize];
  const locale_t locale = PosixLocale();
  // strftime_l must not get a null locale; the global one is the best left then.
  const std::size_t length = locale != locale_t{} ? strftime_l(buffer, sizeof buffer, format, &tm, locale)
                                                  : std::strftime(buffer, sizeof buffer, format, &tm);
  return QByteArray(buffer, static_cast<qsizetype>(length));
}

std::tm LocalTime(std::time_t moment) {
  // localtime_r need not look at TZ again; the operator may have changed it.
  tzset();
  std::tm tm{};
  localtime_r(&moment, &tm);
  return tm;
}

std::tm UniversalTime(std::time_t moment) {
  std::tm tm{};
  gmtime_r(&moment, &tm);
  return tm;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

QByteArray FormatZone(const QByteArray& time5, const char* zoneName) {
  QList<QByteArray> words;
  for (const char* p = zoneName ? zoneName : ""; *p != '\0';) {
    while (IsBlank(*p)) ++p;
    const char* start = p;
    while (*p != '\0' && !IsBlank(*p)) ++p;
    if (p != start) words.append(QByteArray(start, static_cast<qsizetype>(p - start)));
  }
  if (words.isEmpty()) return time5;
  QByteArray zone;
  if (words.size() == 1) {
    zone = words.front();  // the abbreviation Linux gives ("CET")
  } else {
    // Spelled-out names become initials: three words as in "Pacific Standard Time",
    // and a two-word name gives its two initials rather than none.
    for (qsizetype w = 0; w < words.size() && w < 3; ++w) zone += words[w].front();
  }
  return time5 + '(' + zone + ')';
}

QByteArray ExpandMacro(char c, std::time_t moment, const QByteArray& callsign) {
  QByteArray expansion;
  switch (c) {
    case 'C':
    case 'c':
      if (callsign.isEmpty()) return {};
      expansion = callsign;
      break;
    case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
      expansion = QByteArray(c - '0', '\a');
      break;
    case 'D':
    case 'd':
      // What "%#x" spells out; glibc's strftime has no "%#x".
      expansion = Format("%A, %B %d, %Y", LocalTime(moment));
      break;
    case 'L':
    case 'l':
      expansion = Format("%B %d, %Y", LocalTime(moment));
      break;
    case 'T':
    case 't': {
      const std::tm local = LocalTime(moment);
      expansion = FormatZone(Format("%X", local).left(kTimeLength), Format("%Z", local).constData());
      break;
    }
    case 'U':
    case 'u':
      expansion = Format("%X", UniversalTime(moment)).left(kTimeLength) + "(UTC)";
      break;
    case 'W':
    case 'w':
      expansion = Format("%A", LocalTime(moment));
      break;
    default:
      return {};
  }
  // A zone name may carry bytes that PSK31 text must not.
  for (char& byte : expansion) byte = static_cast<char>(byte & 127);
  return expansion;
}

QByteArray TextMacros::Expand(const QByteArray& bytes) {
  QByteArray out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    // escape_ belongs to the station's only TextMacros: a caret ending one channel's
    // text makes the next byte of whichever channel or caller comes next a macro.
    if (byte == '^') {
      escape_ = true;
      continue;
    }
    if (escape_) {
      escape_ = false;
      const QByteArray callsign =
          (byte == 'C' || byte == 'c') && callsign_ ? QByteArray::fromStdString(callsign_()) : QByteArray();
      const QByteArray expansion = ExpandMacro(static_cast<char>(byte), clock_.Now().toSecsSinceEpoch(), callsign);
      if (!expansion.isEmpty()) {
        out += expansion;  // 7 bits already
        continue;
      }
    }
    out += c;
  }
  return out;
}

bool TextMacros::TextChar(ChannelControl& channel, std::uint8_t byte) {
  const QByteArray text = Expand(QByteArray(1, static_cast<char>(byte)));
  return channel.SendText(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

}  // namespace tarnvik
