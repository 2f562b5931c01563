#include "psk_demod.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <utility>

#include "signal/symbol_sources.h"
#include "signal/varicode.h"

namespace tarnvik::testkit {
namespace {

std::string CodeBits(std::uint16_t code) {
  std::string bits;
  for (int i = 0; i < VaricodeLength(code); ++i) bits += (code & (0x8000u >> i)) ? '1' : '0';
  return bits;
}

const std::map<std::string, unsigned char>& CodeToByte() {
  static const auto table = [] {
    std::map<std::string, unsigned char> m;
    for (int c = 0; c < 256; ++c) m[CodeBits(Varicode()[c])] = static_cast<unsigned char>(c);
    return m;
  }();
  return table;
}

// Bits to characters: a code ends at the first two 0 bits in a row.
class VaricodeReader {
 public:
  void Bit(bool one) {
    if (bits_.empty() && !one) return;  // zeros between characters
    bits_ += one ? '1' : '0';
    if (bits_.size() >= 2 && bits_.compare(bits_.size() - 2, 2, "00") == 0) {
      const auto it = CodeToByte().find(bits_.substr(0, bits_.size() - 2));
      text_ += it == CodeToByte().end() ? '?' : static_cast<char>(it->second);
      bits_.clear();
    }
  }
  void Reset() { bits_.clear(); }
  const std::string& Text() const { return text_; }
  std::string Take() { return std::exchange(text_, {}); }

 private:
  std::string bits_;
  std::string text_;
};

// Reversals on both sides pull a steady state down to half the carrier (the raised
// cosines overlap). A carrier that falls into a boundary and rises out of it on the
// same phase still shows a quarter there, as its edges take whole slots: on is
// above three eighths, half way.
bool IsOn(std::complex<double> state, double carrierLevel) { return std::abs(state) > carrierLevel * 3 / 8; }

}  // namespace

struct BpskStream::Reader : VaricodeReader {};

BpskStream::BpskStream(int sampleRate, double frequency, double carrierLevel, int slotSubSteps)
    : inverse_(1.0 / sampleRate),
      slotSubSteps_(slotSubSteps),
      carrierLevel_(carrierLevel),
      turn_(std::polar(1.0, -2.0 * std::numbers::pi * frequency / sampleRate)),
      reader_(std::make_unique<Reader>()) {}

BpskStream::~BpskStream() = default;

void BpskStream::Feed(const std::int16_t* samples, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    baseband_.push_back(static_cast<double>(samples[i]) * mixer_);
    mixer_ *= turn_;
    // A recursive phasor drifts in magnitude over hours.
    if ((++fed_ & 1023) == 0) mixer_ /= std::abs(mixer_);
    t_ += inverse_;
    if (t_ >= 0.000125) {
      t_ -= 0.000125;
      if (++k_ == slotSubSteps_) k_ = 0;
      if (k_ == 0) Boundary(fed_);
    }
  }
}

// The state at the pending centre, now that the next boundary is known: the same
// raised-cosine window as BoundaryStates, over the samples of the slots on either side.
void BpskStream::Boundary(std::uint64_t next) {
  if (centre_ > 0) {
    const double left = static_cast<double>(centre_ - previous_);
    const double right = static_cast<double>(next - centre_);
    std::complex<double> sum = 0.0;
    double weight = 0.0;
    for (std::uint64_t j = previous_ + 1; j < next; ++j) {
      const double offset = static_cast<double>(j) - static_cast<double>(centre_);
      const double h = 0.5 * (1.0 + std::cos(std::numbers::pi * offset / (offset < 0 ? left : right)));
      sum += h * baseband_[static_cast<std::size_t>(j - first_)];
      weight += h;
    }
    const std::complex<double> state = weight > 0 ? 2.0 * sum / weight : 0.0;
    if (haveState_) {
      const bool wasOn = IsOn(lastState_, carrierLevel_);
      if (!IsOn(state, carrierLevel_) || !wasOn) {
        reader_->Reset();
      } else {
        const double step = std::arg(state * std::conj(lastState_));
        const long quarter = ((std::lround(step / (std::numbers::pi / 2)) % 4) + 4) % 4;
        if (quarter == 0 || quarter == 2) {
          reader_->Bit(quarter == 0);
        } else {
          reader_->Reset();
        }
      }
    }
    lastState_ = state;
    haveState_ = true;
  }
  // The next state's window starts just after the centre that is now the previous one.
  previous_ = centre_;
  centre_ = next;
  const auto drop = static_cast<std::ptrdiff_t>(previous_ + 1 - first_);
  if (drop > 0) {
    baseband_.erase(baseband_.begin(), baseband_.begin() + drop);
    first_ = previous_ + 1;
  }
}

std::string BpskStream::Take() { return reader_->Take(); }

std::vector<std::size_t> SlotStarts(int sampleRate, std::size_t samples, int slotSubSteps) {
  // The transmitter's own clock: sub-steps of 1/8000 s accumulated in doubles.
  std::vector<std::size_t> starts;
  const double inverse = 1.0 / sampleRate;
  double t = 0.0;
  int k = 0;
  for (std::size_t i = 0; i < samples; ++i) {
    t += inverse;
    if (t >= 0.000125) {
      t -= 0.000125;
      if (++k == slotSubSteps) k = 0;
      if (k == 0) starts.push_back(i + 1);
    }
  }
  return starts;
}

std::vector<std::complex<double>> BoundaryStates(const std::vector<double>& signal, int sampleRate,
                                                 double frequency, const std::vector<std::size_t>& starts) {
  const double omega = 2.0 * std::numbers::pi * frequency / sampleRate;
  std::vector<std::complex<double>> baseband(signal.size());
  for (std::size_t j = 0; j < signal.size(); ++j) {
    baseband[j] = signal[j] * std::polar(1.0, -omega * static_cast<double>(j));
  }
  std::vector<std::complex<double>> states;
  for (std::size_t n = 0; n < starts.size(); ++n) {
    const std::size_t centre = starts[n];
    const double left = static_cast<double>(n == 0 ? centre : centre - starts[n - 1]);
    const double right = static_cast<double>(n + 1 < starts.size() ? starts[n + 1] - centre : left);
    std::complex<double> sum = 0.0;
    double weight = 0.0;
    const auto first = static_cast<std::ptrdiff_t>(centre) - static_cast<std::ptrdiff_t>(left) + 1;
    const auto last = static_cast<std::ptrdiff_t>(centre) + static_cast<std::ptrdiff_t>(right) - 1;
    for (std::ptrdiff_t j = std::max<std::ptrdiff_t>(first, 0);
         j <= last && j < static_cast<std::ptrdiff_t>(signal.size()); ++j) {
      const double offset = static_cast<double>(j) - static_cast<double>(centre);
      const double h = 0.5 * (1.0 + std::cos(std::numbers::pi * offset / (offset < 0 ? left : right)));
      sum += h * baseband[j];
      weight += h;
    }
    // Baseband of a steady carrier of peak P is P/2; scale back to the peak.
    states.push_back(weight > 0 ? 2.0 * sum / weight : 0.0);
  }
  return states;
}

std::vector<int> SlotSymbols(const std::vector<std::complex<double>>& states, double onLevel) {
  std::vector<int> symbols;
  for (std::size_t n = 1; n < states.size(); ++n) {
    const bool wasOn = IsOn(states[n - 1], onLevel);
    const bool isOn = IsOn(states[n], onLevel);
    if (!isOn) {
      symbols.push_back(kOffSymbol);
    } else if (!wasOn) {
      symbols.push_back(kOnSymbol);
    } else {
      const double step = std::arg(states[n] * std::conj(states[n - 1]));
      const long quarter = std::lround(step / (std::numbers::pi / 2));
      symbols.push_back(static_cast<int>(((quarter % 4) + 4) % 4));
    }
  }
  return symbols;
}

std::string DecodeBpsk(const std::vector<int>& symbols) {
  VaricodeReader reader;
  for (int s : symbols) {
    if (s == 0 || s == 2) {
      reader.Bit(s == 0);
    } else {
      reader.Reset();
    }
  }
  return reader.Text();
}

// As receivers decode it: over each passage of carrier, the bits whose code lies
// nearest to the phase steps received (Viterbi, in quarter turns). A symbol that is no
// code's is then still read as the bits it most likely was, never skipped.
std::string DecodeQpsk(const std::vector<int>& symbols) {
  VaricodeReader reader;
  constexpr int kStates = 16;  // the four newest bits, newest in bit 0
  std::size_t n = 0;
  while (n < symbols.size()) {
    std::size_t end = n;
    while (end < symbols.size() && symbols[end] != kOffSymbol) ++end;
    // A carrier that comes on could have been in any state.
    std::array<int, kStates> metric{};
    std::vector<std::array<std::uint8_t, kStates>> from;  // the predecessor of each state
    for (std::size_t t = n; t < end; ++t) {
      std::array<int, kStates> next{};
      std::array<std::uint8_t, kStates> choice{};
      for (int state = 0; state < kStates; ++state) {
        int best = -1;
        for (int oldest = 0; oldest < 2; ++oldest) {
          const int previous = (state >> 1) | (oldest << 3);
          const int code = kQpskCode[(previous << 1 | (state & 1)) & 0x1F];
          // The symbol that switches the carrier on tells nothing of its phase.
          const int turns = symbols[t] == kOnSymbol ? 0 : (symbols[t] - code + 4) % 4;
          const int m = metric[previous] + std::min(turns, 4 - turns);
          if (best < 0 || m < best) {
            best = m;
            choice[state] = static_cast<std::uint8_t>(previous);
          }
        }
        next[state] = best;
      }
      metric = next;
      from.push_back(choice);
    }
    if (!from.empty()) {
      int state = static_cast<int>(std::min_element(metric.begin(), metric.end()) - metric.begin());
      std::vector<bool> bits(from.size());
      for (std::size_t t = from.size(); t-- > 0;) {
        bits[t] = state & 1;
        state = from[t][state];
      }
      for (bool bit : bits) reader.Bit(bit);
    }
    reader.Reset();
    n = end + 1;
  }
  return reader.Text();
}

std::string ReceiveBpsk(const std::vector<double>& signal, int sampleRate, double frequency,
                        double carrierLevel, int slotSubSteps) {
  const auto states =
      BoundaryStates(signal, sampleRate, frequency, SlotStarts(sampleRate, signal.size(), slotSubSteps));
  return DecodeBpsk(SlotSymbols(states, carrierLevel));
}

std::string ReceiveQpsk(const std::vector<double>& signal, int sampleRate, double frequency,
                        double carrierLevel, int slotSubSteps) {
  const auto states =
      BoundaryStates(signal, sampleRate, frequency, SlotStarts(sampleRate, signal.size(), slotSubSteps));
  return DecodeQpsk(SlotSymbols(states, carrierLevel));
}

std::vector<bool> KeyStates(const std::vector<double>& signal, int sampleRate, double frequency,
                            double carrierLevel, int slotSubSteps) {
  std::vector<bool> keys;
  for (const auto& state :
       BoundaryStates(signal, sampleRate, frequency, SlotStarts(sampleRate, signal.size(), slotSubSteps))) {
    keys.push_back(IsOn(state, carrierLevel));
  }
  return keys;
}

// Each run is read against the half-way lengths: an edge moves it by a state or so.
std::string DecodeMorse(const std::vector<bool>& keys, int perSlot) {
  static const std::map<std::string, char> kCode = {
      {".-", 'A'},    {"-...", 'B'},  {"-.-.", 'C'},  {"-..", 'D'},   {".", 'E'},     {"..-.", 'F'},
      {"--.", 'G'},   {"....", 'H'},  {"..", 'I'},    {".---", 'J'},  {"-.-", 'K'},   {".-..", 'L'},
      {"--", 'M'},    {"-.", 'N'},    {"---", 'O'},   {".--.", 'P'},  {"--.-", 'Q'},  {".-.", 'R'},
      {"...", 'S'},   {"-", 'T'},     {"..-", 'U'},   {"...-", 'V'},  {".--", 'W'},   {"-..-", 'X'},
      {"-.--", 'Y'},  {"--..", 'Z'},  {"-----", '0'}, {".----", '1'}, {"..---", '2'}, {"...--", '3'},
      {"....-", '4'}, {".....", '5'}, {"-....", '6'}, {"--...", '7'}, {"---..", '8'}, {"----.", '9'},
      {"-..-.", '/'}};
  std::string text, symbol;
  auto flush = [&] {
    if (symbol.empty()) return;
    const auto it = kCode.find(symbol);
    text += it == kCode.end() ? '?' : it->second;
    symbol.clear();
  };
  std::size_t i = 0;
  while (i < keys.size()) {
    const bool on = keys[i];
    std::size_t run = 0;
    while (i < keys.size() && keys[i] == on) ++i, ++run;
    const double slots = static_cast<double>(run) / perSlot;
    if (on) {
      symbol += slots > 4 ? '-' : '.';
    } else if (slots > 5.5) {
      flush();
      if (slots > 13 && !text.empty() && text.back() != ' ') text += ' ';
    }
  }
  flush();
  return text;
}

}  // namespace tarnvik::testkit
