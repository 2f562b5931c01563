#pragma once

// What the receive tests share: a receiver's characters taken in full, and a channel
// rendered until all it was given has gone out.

#include <array>
#include <span>
#include <string>
#include <vector>

#include "receive/receiver.h"
#include "signal_fixtures.h"

namespace tarnvik::receivetest {

inline std::vector<ReceivedCharacter> TakeAll(Receiver& receiver) {
  std::vector<ReceivedCharacter> all;
  std::array<ReceivedCharacter, 64> block;
  for (std::size_t n; (n = receiver.Take(block)) > 0;) all.insert(all.end(), block.begin(), block.begin() + n);
  return all;
}

inline std::vector<ReceivedCharacter> TakeAll(ReceivedCharacters& received) {
  std::vector<ReceivedCharacter> all;
  std::array<ReceivedCharacter, 64> block;
  for (std::size_t n; (n = received.Take(block)) > 0;) all.insert(all.end(), block.begin(), block.begin() + n);
  return all;
}

inline std::string TextOf(const std::vector<ReceivedCharacter>& characters) {
  std::string text;
  for (const ReceivedCharacter& c : characters) text += static_cast<char>(c.byte);
  return text;
}

// Rendered until the queue is empty, then `tailSeconds` more for the last character and
// the silence or idling after it.
inline std::vector<double> RenderAll(testkit::Channel& channel, double tailSeconds, double sideTone = 0.0,
                                     double mostSeconds = 600.0) {
  std::vector<double> signal;
  while (channel.generator.Queued() > 0 && signal.size() < mostSeconds * channel.rate) {
    const std::vector<double> second = channel.Render(1.0, sideTone);
    signal.insert(signal.end(), second.begin(), second.end());
  }
  const std::vector<double> tail = channel.Render(tailSeconds, sideTone);
  signal.insert(signal.end(), tail.begin(), tail.end());
  return signal;
}

// The table's row of a mode code.
inline const ModeRow& Row(int code) { return *FindMode(code); }

}  // namespace tarnvik::receivetest
