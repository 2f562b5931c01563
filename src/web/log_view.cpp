/*
 * Decides whether a web user may read a line of the operator log, and in what wording. For gives
 * an admin the line untouched; for others it first collects the channels named in the text,
 * withholds the line if one of them is not theirs to view, and then masks network addresses.
 * Everything is read from the text by pattern, so a new wording in the log needs a matching
 * pattern here.
 */
#include "web/log_view.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace tarnvik {
namespace {

// Texts count channels from 1, the result from 0: "3" is stored as 2, while 0, 17 and repeats are
// dropped.
void AddNumber(QList<int>& out, int number) {
  if (number >= 1 && number <= 16 && !out.contains(number - 1)) out.append(number - 1);
}

}  // namespace

QList<int> LogView::ChannelsNamed(const QString& text) const {
  // Takes a whole list at once: "channels 3, 5 and 12" captures "3, 5 and 12", which number then
  // splits. The closing (?!\d) keeps "channel 123" from being read as 12.
  static const QRegularExpression words(
      R"((?<![A-Za-z])channels?\s+(\d{1,2}(?:\s*(?:,|and)\s*\d{1,2})*)(?!\d))",
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression number(R"(\d+)");
  // One number each: the folder, the telnet line, the lock, a master command.
  static const QRegularExpression single(
      R"((?<![A-Za-z])Channel-(\d{1,2})(?!\d)|(?<![A-Za-z])Ch\s*(\d{1,2})(?!\d)|GLB_locked\[(\d{1,2})\]|)"
      R"(\$\s*(?:START|STOP|WRAP|WRAPOFF|CWID|RELOAD|MODE)\s*=\s*(\d{1,2})(?!\d))",
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression port(R"((?<![A-Za-z])Port\s+(\d{1,5})(?!\d))");

  QList<int> out;
  for (auto it = words.globalMatch(text); it.hasNext();) {
    const QString list = it.next().captured(1);
    for (auto n = number.globalMatch(list); n.hasNext();) AddNumber(out, n.next().captured(0).toInt());
  }
  for (auto it = single.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    // Each alternative has its own group, so one of the four holds the number.
    for (int group = 1; group <= 4; ++group)
      if (m.hasCaptured(group) && !m.captured(group).isEmpty()) AddNumber(out, m.captured(group).toInt());
  }
  if (telnetPortBase_ > 0) {
    // With a base of 6000, "Port 6002" gives 3, stored as 2; ports outside the station's sixteen
    // fall out in AddNumber.
    for (auto it = port.globalMatch(text); it.hasNext();)
      AddNumber(out, it.next().captured(1).toInt() - telnetPortBase_ + 1);
  }
  return out;
}

QString LogView::WithoutAddresses(const QString& text, bool* had) {
  static const QRegularExpression v4(R"((?<![\d.])\d{1,3}(?:\.\d{1,3}){3}(?![\d.]))");
  // Two colons at least; a clock time ("19:00:00") is told apart below.
  static const QRegularExpression v6(
      R"((?<![0-9A-Za-z:.])(?:[0-9A-Fa-f]{0,4}:){2,7}(?:\d{1,3}(?:\.\d{1,3}){3}|[0-9A-Fa-f]{1,4})?(?:%[0-9A-Za-z]+)?(?![0-9A-Za-z:.]))");
  QString out;
  qsizetype from = 0;
  bool any = false;
  for (auto it = v6.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QString candidate = m.captured(0);
    const bool address = (candidate.contains("::") || candidate.count(':') == 7) && !QHostAddress(candidate).isNull();
    // from stays put, so the skipped text is copied with the next piece.
    if (!address) continue;
    out += text.mid(from, m.capturedStart(0) - from) + kHiddenAddress;
    from = m.capturedEnd(0);
    any = true;
  }
  out += text.mid(from);
  if (v4.match(out).hasMatch()) {
    out.replace(v4, kHiddenAddress);
    any = true;
  }
  if (had) *had = any;
  return out;
}

std::optional<QString> LogView::For(const WebUser& user, const QString& text) const {
  if (user.admin) return text;
  const QList<int> named = ChannelsNamed(text);
  // One channel out of bounds hides the whole line, even if the user may view the others.
  for (const int c : named)
    if (!user.MayView(c)) return std::nullopt;
  bool hadAddress = false;
  QString shown = WithoutAddresses(text, &hadAddress);
  // A line about nobody's channel with an address in it is about a person (a login, a
  // ban, a wait).
  if (named.isEmpty() && hadAddress) return std::nullopt;
  return shown;
}

}  // namespace tarnvik
