/*
 * Turns the echo of sent characters into timestamped lines of a day file, with at most one open
 * passage per channel. Claim queues ranges of entry numbers with their source, and Character looks
 * each entry up there, so a range has to be claimed before its characters come back. A change of
 * source or passage number closes the open passage and starts the next. Text gathers in the
 * passage until a line feed, the length limit or the passage's end sends it to Write.
 */
#include "station/air_record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "station/operator_log.h"
#include "station/station_clock.h"

namespace tarnvik {
namespace {

// Bytes 127 to 159 are escaped like those below 32, tab excepted: 7 becomes \x07. Doubling the
// backslash keeps a literally sent \x07 apart from that.
QByteArray Escaped(std::uint8_t c) {
  if (c == '\\') return "\\\\";
  if (c == '\t' || (c >= 32 && c < 127) || c >= 160) return QByteArray(1, static_cast<char>(c));
  return QByteArray("\\x") + QByteArray::number(c, 16).rightJustified(2, '0');
}

}  // namespace

AirRecord::AirRecord(const StationClock& clock, QString directory, OperatorLog& log)
    : clock_(clock), directory_(std::move(directory)), log_(log) {}

QString AirRecord::PathFor(const QDate& date) const {
  return QDir(directory_).filePath(
      QString::asprintf("%04d%02d%02d%s", date.year(), date.month(), date.day(), kSuffix));
}

void AirRecord::Claim(int channel, std::uint64_t first, std::uint64_t last, QByteArray source, bool merges) {
  if (channel < 0 || channel >= kChannelCount || last < first) return;
  std::deque<ClaimedRange>& claims = claims_[channel];
  std::uint64_t passage = ++passagesMade_;
  const Passage& open = passages_[channel];
  if (merges) {
    if (!claims.empty() && claims.back().source == source) {
      passage = claims.back().passage;
    } else if (claims.empty() && open.open && open.source == source) {
      // With no claim left, an open passage holds unclaimed text and has number 0; taking that
      // number lets the same source go on in it.
      passage = open.number;
    }
  }
  claims.push_back(ClaimedRange{first, last, std::move(source), passage});
}

std::pair<QByteArray, std::uint64_t> AirRecord::SourceOf(int channel, std::uint64_t entry) {
  std::deque<ClaimedRange>& claims = claims_[channel];
  // What lies behind this entry has gone out or was cleared away.
  while (!claims.empty() && claims.front().last < entry) claims.pop_front();
  if (!claims.empty() && claims.front().first <= entry) return {claims.front().source, claims.front().passage};
  QByteArray source = unclaimed_ ? unclaimed_(channel, entry) : QByteArray();
  return {source.isEmpty() ? QByteArray(kUnknownSource) : source, 0};
}

void AirRecord::Character(int channel, std::uint8_t character, std::uint64_t entry) {
  if (channel < 0 || channel >= kChannelCount) return;
  const auto [source, number] = SourceOf(channel, entry);
  Passage& p = passages_[channel];
  // End resets the passage, so the next test opens one for the new source.
  if (p.open && (p.number != number || p.source != source)) End(channel);
  if (!p.open) {
    p = Passage{true, number, source, {}, 0};
    Write(channel, " from " + source);
  }
  // Carriage returns and line feeds count too: AB followed by both makes 4 characters.
  ++p.characters;
  if (character == '\r') return;  // the line feed ends the line
  if (character == '\n') {
    WriteText(channel);
    return;
  }
  p.line += Escaped(character);
  if (p.line.size() >= kLineBytes) WriteText(channel);
}

void AirRecord::ChannelOff(int channel) {
  if (channel >= 0 && channel < kChannelCount && passages_[channel].open) End(channel);
}

void AirRecord::EndRun() {
  for (int c = 0; c < kChannelCount; ++c) {
    ChannelOff(c);
    claims_[c].clear();
  }
}

void AirRecord::End(int channel) {
  Passage& p = passages_[channel];
  if (!p.line.isEmpty()) WriteText(channel);
  Write(channel, " end, " + QByteArray::number(p.characters) + (p.characters == 1 ? " character" : " characters"));
  p = Passage{};
}

void AirRecord::WriteText(int channel) {
  Passage& p = passages_[channel];
  Write(channel, " | " + p.line);
  p.line.clear();
}

void AirRecord::Write(int channel, const QByteArray& text) {
  // One clock reading gives both day and time, so the stamp and the file agree at midnight.
  const QDateTime now = clock_.Now().toLocalTime();
  const QTime time = now.time();
  const QString path = PathFor(now.date());
  const QByteArray line = QString::asprintf("%02d:%02d:%02d Channel %d", time.hour(), time.minute(), time.second(),
                                            channel + 1)
                              .toLatin1() +
                          text + '\n';
  QFile file(path);
  const bool ok = file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(line) == line.size() && file.flush();
  // Only a change is logged: the first failure, then the first success after it.
  if (ok == !failing_) return;
  failing_ = !ok;
  const QByteArray name = QByteArray(OperatorLog::kDirectory) + '/' + QFile::encodeName(QFileInfo(path).fileName());
  log_.WriteLog(ok ? "The record of the air is written to " + name + " again"
                   : "*Err " + name + ": " + file.errorString().toLatin1() +
                         " - what goes on the air is not recorded until it can be written");
}

}  // namespace tarnvik
