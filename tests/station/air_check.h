#pragma once

// What went on the air, channel by channel, read from the recording as it grows and
// held against what should be there: every word whose echo came back, every line of
// every scheduled file. Only a window of recent text per channel is kept.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "psk_demod.h"

namespace tarnvik::soak {

class AirCheck {
 public:
  static constexpr std::size_t kWindow = 4096;  // characters: a quarter of an hour of PSK31

  AirCheck(int sampleRate, double carrierLevel, const std::vector<double>& frequencies,
           std::vector<std::vector<std::string>> fileLines);

  void Feed(const std::vector<std::int16_t>& samples);
  // A word the echo says went out on channel, at `at` seconds into the run.
  void Echoed(int channel, const std::string& word, double at);
  // Words echoed before `before` and not found since: failures, each named once.
  std::vector<std::string> TakeOverdue(double before);
  // Lines of the channel's files not found since the last call.
  std::vector<std::string> TakeMissingLines();
  std::string Tail(int channel, std::size_t characters) const;

  long charactersSent = 0;   // of the echoed words
  long charactersFound = 0;  // of those, found on the air
  long linesFound = 0;
  std::size_t Pending() const;

 private:
  struct Line {
    std::string text;
    std::uint64_t searchedTo = 0;  // absolute position in the channel's text
    long found = 0;                // since the last TakeMissingLines
  };
  struct Word {
    std::string text;
    double at;
  };
  struct Channel {
    std::unique_ptr<testkit::BpskStream> stream;
    std::string text;          // the window
    std::uint64_t dropped = 0;  // characters before text[0]
    std::vector<Line> lines;
    std::deque<Word> pending;
  };
  void Search(Channel& c);

  std::vector<Channel> channels_;
};

}  // namespace tarnvik::soak
