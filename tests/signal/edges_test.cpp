// The carrier's switching on and off as the neighbour channel, 100 Hz up, hears it:
// the energy an edge spreads there, against the sidebands of steady traffic there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <deque>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "signal/exact_arithmetic.h"
#include "signal/modes.h"
#include "signal/modes.h"
#include "signal/shaping.h"
#include "signal/symbol_sources.h"
#include "signal_fixtures.h"

namespace tarnvik {
namespace {

constexpr int kRate = 8000;  // one sample per sub-step
constexpr int kSlot = 256;
constexpr double kCarrier = 1000.0;
constexpr double kNeighbour = kCarrier + 100.0;
constexpr int kWindow = 4 * kSlot;

// Power at `frequency` over a Hann window of four slots centred on `centre`.
double PowerAt(const std::vector<double>& y, double frequency, std::size_t centre) {
  std::complex<double> sum = 0.0;
  const std::size_t first = centre - kWindow / 2;
  for (int j = 0; j < kWindow; ++j) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (j + 0.5) / kWindow);
    const double n = static_cast<double>(first + j);
    sum += w * y.at(first + j) * std::polar(1.0, -2 * std::numbers::pi * frequency * n / kRate);
  }
  return std::norm(sum);
}

double Decibels(double power, double reference) { return 10 * std::log10(power / reference); }

// The symbols a channel sends for a queue, slot by slot from its first boundary: that
// one pops the mode code (the channel starts silent), the source takes the rest.
std::vector<int> Symbols(std::deque<int> entries, std::size_t slots) {
  const SymbolSource source = FindMode(entries.front())->source;
  entries.pop_front();
  SymbolRegisters r;
  auto pop = [&](int& e) {
    if (entries.empty()) return false;
    e = entries.front();
    entries.pop_front();
    return true;
  };
  std::vector<int> symbols = {SYMBOL_CARRIER_OFF};
  while (symbols.size() < slots) {
    symbols.push_back(source == SymbolSource::kCw     ? CwSymbol(r, pop)
                      : source == SymbolSource::kQpsk ? QpskSymbol(r, pop)
                                                      : BpskSymbol(r, pop));
  }
  return symbols;
}

using ProfileValue = std::function<double(Profile, int k)>;

// What the generator's per-sample formula makes of the symbols at 8000 Hz, with the
// profiles given: the slot before the first boundary is silent.
std::vector<double> Synthesize(const std::vector<int>& symbols, const ProfileValue& profile) {
  const double twoPi = 8.0 * std::atan(1.0);
  const double omega = twoPi * kCarrier / kRate;
  std::vector<double> y;
  double phase = 0.0;
  Profile sine = ZERO, cosine = ZERO;
  int state = kStateOff;
  for (std::size_t slot = 0; slot <= symbols.size(); ++slot) {
    for (int k = 0; k < kSlot; ++k) {
      phase += omega;
      y.push_back((profile(sine, k) * std::sin(phase) + profile(cosine, k) * std::cos(phase)) / 3.0);
    }
    if (slot == symbols.size()) break;
    phase = ReduceModulo(phase, twoPi);
    const Transition& t = TransitionFor(symbols[slot], state);
    sine = t.sine;
    cosine = t.cosine;
    state = t.next;
  }
  return y;
}

double Present(Profile p, int k) { return Profiles(kSlot)[p][k]; }

// The edges as they were: a quarter cosine over half the slot, the carrier falling in
// its first half and rising in its second.
double HalfSlotEdge(Profile p, int k) {
  const double c = std::cos(std::numbers::pi * k / kSlot);
  switch (p) {
    case FALL:
      return k < kSlot / 2 ? c : 0.0;
    case NEG_FALL:
      return k < kSlot / 2 ? -c : 0.0;
    case RISE:
      return k < kSlot / 2 ? 0.0 : -c;
    default:
      return Present(p, k);
  }
}

// Centres of the slots in which the carrier switches on or off.
std::vector<std::size_t> EdgeCentres(const std::vector<int>& symbols) {
  std::vector<std::size_t> centres;
  int state = kStateOff;
  for (std::size_t n = 0; n < symbols.size(); ++n) {
    const int next = TransitionFor(symbols[n], state).next;
    if ((next == kStateOff) != (state == kStateOff)) centres.push_back((n + 1) * kSlot + kSlot / 2);
    state = next;
  }
  return centres;
}

double WorstAt(const std::vector<double>& y, const std::vector<std::size_t>& centres) {
  double worst = 0.0;
  for (std::size_t c : centres) worst = std::max(worst, PowerAt(y, kNeighbour, c));
  return worst;
}

// The sidebands of text in BPSK at the neighbour's frequency, the mean over windows
// in the middle of the text.
double TrafficSidebands() {
  testkit::Channel ch(kRate, kCarrier);
  ch.Push({CODE_BPSK, CODE_IDLE, CODE_IDLE, CODE_IDLE, CODE_IDLE});
  std::string text;
  for (int i = 0; i < 40; ++i) text += "CQ CQ de N0CALL pse k 599 73 ";
  ch.PushText(text);
  const auto y = ch.Render(20.0);
  double sum = 0.0;
  int windows = 0;
  for (std::size_t centre = 20 * kSlot; centre + kWindow < y.size(); centre += kSlot / 2, ++windows) {
    sum += PowerAt(y, kNeighbour, centre);
  }
  return sum / windows;
}

struct EdgeCase {
  const char* name;
  std::deque<int> entries;
};

std::deque<int> Repeated(std::deque<int> head, const std::vector<int>& unit, int times) {
  for (int i = 0; i < times; ++i) head.insert(head.end(), unit.begin(), unit.end());
  return head;
}

TEST(CarrierEdges, SpreadLessOntoTheNeighbourThanTheHalfSlotEdgesDidAndNoMoreThanText) {
  std::vector<int> onOff(10, CODE_CARRIER_ON);
  onOff.push_back(CODE_CARRIER_OFF);
  onOff.insert(onOff.end(), 9, CODE_NOP);
  const EdgeCase cases[] = {
      {"PSK carrier on and off", Repeated({CODE_BPSK}, onOff, 12)},
      {"CW dashes", Repeated({CODE_CW}, {'T'}, 12)},
  };
  const double traffic = TrafficSidebands();
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::Channel ch(kRate, kCarrier);
    for (int e : c.entries) ch.generator.Push(e);
    const auto rendered = ch.Render(8.0);
    const auto symbols = Symbols(c.entries, rendered.size() / kSlot - 1);
    const auto edges = EdgeCentres(symbols);
    ASSERT_GE(edges.size(), 20u);
    ASSERT_LT(edges.back() + kWindow, rendered.size());

    // The test's formula is the generator's: so the half-slot edges below are what it
    // sent with them.
    const auto present = Synthesize(symbols, Present);
    double worst = 0.0;
    for (std::size_t i = 0; i < rendered.size(); ++i) worst = std::max(worst, std::abs(rendered[i] - present[i]));
    ASSERT_LT(worst, 1e-9);

    const double before = Decibels(WorstAt(Synthesize(symbols, HalfSlotEdge), edges), traffic);
    const double after = Decibels(WorstAt(rendered, edges), traffic);
    EXPECT_LE(after, before - 6.0) << "before " << before << " dB, after " << after << " dB over the traffic's sidebands";
    // No more there than the phase changes of text put there anyway.
    EXPECT_LE(after, 0.0);
  }
}

}  // namespace
}  // namespace tarnvik
