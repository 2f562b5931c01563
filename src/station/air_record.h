#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>

#include "signal/channel_values.h"

namespace tarnvik {

class OperatorLog;
class StationClock;

// The record of the air: every character that went out (the transmit echo), per
// passage, with the channel and who put it there, in Log/YYYYMMDD-air.txt by local
// day. A passage is the run of characters from one source on one channel; it ends when
// another source's text comes on, the channel goes off or the run stops. Each line
// stands on its own, so that sixteen channels may interleave:
//   hh:mm:ss Channel N from SOURCE
//   hh:mm:ss Channel N | one line of the text as it went out
//   hh:mm:ss Channel N end, C characters
// Control bytes in the text are written \xNN, a backslash \\. Window thread.
class AirRecord {
 public:
  static constexpr const char* kSuffix = "-air.txt";
  // A line of the air longer than this goes on in the next line.
  static constexpr int kLineBytes = 200;
  // What a character that nobody claimed is put down to.
  static constexpr const char* kUnknownSource = "an unknown source";

  // directory: the station's Log folder; log: where a file that cannot be written is said.
  AirRecord(const StationClock& clock, QString directory, OperatorLog& log);

  // The queue entries first..last of a channel came from source (the entry numbers of
  // ChannelQueue); claims of a channel come in the order of their entries. A claim that
  // merges goes on in the passage of the one right before it from the same source (a
  // writer typing line by line); any other is a passage of its own (each file).
  void Claim(int channel, std::uint64_t first, std::uint64_t last, QByteArray source, bool merges = false);
  // For entries no claim covers (queued on the engine thread before the run's first
  // block): the source, or empty.
  void SetUnclaimed(std::function<QByteArray(int channel, std::uint64_t entry)> unclaimed) {
    unclaimed_ = std::move(unclaimed);
  }
  // One character of the transmit echo with its entry number.
  void Character(int channel, std::uint8_t character, std::uint64_t entry);
  // The channel went off: its passage is over.
  void ChannelOff(int channel);
  // The run is over: every passage ends, every claim goes.
  void EndRun();

  // The day file for the date, "Log/20261218-air.txt".
  QString PathFor(const QDate& date) const;

 private:
  struct ClaimedRange {
    std::uint64_t first;
    std::uint64_t last;
    QByteArray source;
    std::uint64_t passage;  // claims of one passage share it; 0: none claimed
  };
  struct Passage {
    bool open = false;
    std::uint64_t number = 0;
    QByteArray source;
    QByteArray line;  // the text since the last line written
    std::uint64_t characters = 0;
  };

  // The claim the entry belongs to: its source and passage.
  std::pair<QByteArray, std::uint64_t> SourceOf(int channel, std::uint64_t entry);
  void End(int channel);
  void WriteText(int channel);
  void Write(int channel, const QByteArray& text);

  const StationClock& clock_;
  QString directory_;
  OperatorLog& log_;
  std::array<std::deque<ClaimedRange>, kChannelCount> claims_;
  std::array<Passage, kChannelCount> passages_;
  std::function<QByteArray(int, std::uint64_t)> unclaimed_;
  std::uint64_t passagesMade_ = 0;
  bool failing_ = false;  // the last write failed and was told
};

}  // namespace tarnvik
