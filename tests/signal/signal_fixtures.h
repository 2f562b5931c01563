#pragma once

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "signal/channel_events.h"
#include "signal/operator_settings.h"
#include "signal/signal_channel.h"

namespace tarnvik::testkit {

inline const double kCarrierPeak = std::sqrt(2.0) / 3.0;  // A * sqrt(2)
inline constexpr int kRates[] = {8000, 11025, 22050, 44100};

// What the engine would forward to the window, recorded in order.
class RecordingEvents : public ChannelEvents {
 public:
  struct Event {
    char kind;  // 'T' TX ON box, 'S' status icon, 'C' character echo
    int channel;
    int value;
    bool operator==(const Event&) const = default;
  };

  void TxOnChanged(int channel, bool on) noexcept override { Add({'T', channel, on ? 1 : 0}); }
  void StatusChanged(int channel, int status) noexcept override { Add({'S', channel, status}); }
  void CharacterSent(int channel, std::uint8_t c, std::uint64_t) noexcept override { Add({'C', channel, c}); }

  std::vector<Event> Take() {
    std::lock_guard lock(mutex_);
    return std::move(events_);
  }

 private:
  void Add(Event e) {
    std::lock_guard lock(mutex_);
    events_.push_back(e);
  }
  std::mutex mutex_;
  std::vector<Event> events_;
};

// A generator as the engine drives it: initialised silent, first Update with epoch 1.
struct Channel {
  explicit Channel(int rate = 8000, double frequency = 1000.0, ChannelEvents* events = nullptr)
      : generator(events), rate(rate), frequency(frequency) {
    generator.Init(rate, frequency, MODE_SILENT);
    generator.Update(rate, frequency, 0, 0, 1);
  }

  void Push(std::initializer_list<int> entries) {
    for (int e : entries) generator.Push(e);
  }
  void PushText(const std::string& text) {
    for (unsigned char c : text) generator.Push(c);
  }

  // Renders in engine-sized blocks; updates before each block as the engine does.
  std::vector<double> Render(double seconds, double sideTone = 0.0) {
    std::vector<double> out(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < out.size(); i += 8192) {
      const int n = static_cast<int>(std::min<std::size_t>(8192, out.size() - i));
      generator.Update(rate, frequency, settings.driftRate, settings.driftRange, 1);
      generator.Generate(out.data() + i, n, sideTone);
    }
    return out;
  }

  OperatorSettings settings;
  SignalChannel generator;
  int rate;
  double frequency;
};

}  // namespace tarnvik::testkit
