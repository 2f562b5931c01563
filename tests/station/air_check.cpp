/*
 * Decodes the same recording once per channel and looks in each channel's text for echoed words
 * and scheduled lines. Feed appends new text, searches it and then trims it; Echoed adds a word
 * and searches what is already there. The Take methods report what was not found and clear it from
 * the books. Line positions are absolute, dropped plus an index into text, so they survive
 * trimming.
 */
#include "air_check.h"

#include <algorithm>

namespace tarnvik::soak {

AirCheck::AirCheck(int sampleRate, double carrierLevel, const std::vector<double>& frequencies,
                   std::vector<std::vector<std::string>> fileLines) {
  channels_.resize(frequencies.size());
  for (std::size_t c = 0; c < frequencies.size(); ++c) {
    channels_[c].stream = std::make_unique<testkit::BpskStream>(sampleRate, frequencies[c], carrierLevel);
    // Channels beyond the end of fileLines simply have no lines to look for.
    if (c < fileLines.size())
      for (std::string& line : fileLines[c]) channels_[c].lines.push_back({std::move(line)});
  }
}

void AirCheck::Feed(const std::vector<std::int16_t>& samples) {
  for (Channel& c : channels_) {
    c.stream->Feed(samples.data(), samples.size());
    const std::string text = c.stream->Take();
    if (text.empty()) continue;
    c.text += text;
    Search(c);
    // Trimming waits for twice the window, so the costly erase is rare: past 8192 characters, the
    // last 4096 are kept. It follows Search so that new text is examined before any is cut.
    if (c.text.size() > 2 * kWindow) {
      const std::size_t drop = c.text.size() - kWindow;
      c.text.erase(0, drop);
      c.dropped += drop;
    }
  }
}

void AirCheck::Search(Channel& c) {
  for (auto it = c.pending.begin(); it != c.pending.end();) {
    if (c.text.find(it->text) != std::string::npos) {
      charactersFound += static_cast<long>(it->text.size()) - 2;  // without the blanks around it
      it = c.pending.erase(it);
    } else {
      ++it;
    }
  }
  const std::uint64_t end = c.dropped + c.text.size();
  for (Line& line : c.lines) {
    // Trimming may have passed the old position, so the later of the two counts. With searchedTo
    // 5000 and dropped 4200 the search starts at index 800.
    std::size_t from = static_cast<std::size_t>(std::max(line.searchedTo, c.dropped) - c.dropped);
    for (std::size_t at; (at = c.text.find(line.text, from)) != std::string::npos; from = at + line.text.size()) {
      ++line.found;
      ++linesFound;
    }
    // A line still arriving at the end of the text is looked for again next time.
    const std::uint64_t tail = end > line.text.size() ? end - line.text.size() + 1 : 0;
    // For a text ending at 1000 and a line of 40 characters, tail is 961: the 39 characters left
    // cannot hold a whole copy, so nothing is counted twice. If a match ended later than that, its
    // end is used instead.
    line.searchedTo = std::max<std::uint64_t>(c.dropped + from, tail);
  }
}

void AirCheck::Echoed(int channel, const std::string& word, double at) {
  Channel& c = channels_[static_cast<std::size_t>(channel)];
  charactersSent += static_cast<long>(word.size()) - 2;
  c.pending.push_back({word, at});
  // The recording may already hold the word when its echo arrives, so it is looked for at once.
  Search(c);
}

std::vector<std::string> AirCheck::TakeOverdue(double before) {
  std::vector<std::string> overdue;
  for (std::size_t n = 0; n < channels_.size(); ++n) {
    auto& pending = channels_[n].pending;
    for (auto it = pending.begin(); it != pending.end();) {
      if (it->at < before) {
        overdue.push_back("channel " + std::to_string(n + 1) + ": \"" + it->text + "\" echoed at " +
                          std::to_string(static_cast<long>(it->at)) + " s, not on the air");
        it = pending.erase(it);
      } else {
        ++it;
      }
    }
  }
  return overdue;
}

std::vector<std::string> AirCheck::TakeMissingLines() {
  std::vector<std::string> missing;
  for (std::size_t n = 0; n < channels_.size(); ++n) {
    for (Line& line : channels_[n].lines) {
      if (line.found == 0) missing.push_back("channel " + std::to_string(n + 1) + ": \"" + line.text + "\"");
      // Cleared for found and missing lines alike, so each call judges only the time since the
      // previous one.
      line.found = 0;
    }
  }
  return missing;
}

std::string AirCheck::Tail(int channel, std::size_t characters) const {
  const std::string& text = channels_[static_cast<std::size_t>(channel)].text;
  return text.size() > characters ? text.substr(text.size() - characters) : text;
}

std::size_t AirCheck::Pending() const {
  std::size_t n = 0;
  for (const Channel& c : channels_) n += c.pending.size();
  return n;
}

}  // namespace tarnvik::soak
