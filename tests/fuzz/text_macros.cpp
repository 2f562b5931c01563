// Text with macro escapes into one channel, as the operator and the telnet callers
// type it; and every byte as a macro character at a moment taken from the input.
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "channel/channel_control.h"
#include "engine/channel_source.h"
#include "station/station_clock.h"
#include "programming/text_macros.h"
#include "signal/signal_channel.h"

namespace {

using namespace tarnvik;

struct Rig : ChannelSource {
  Rig() : clock(QDateTime(QDate(2026, 12, 18), QTime(14, 5, 9))), channel(0, [](const std::string&) {}) {
    generator.SetChannel(0, 0);
    generator.Init(8000, 1000.0, MODE_SILENT);
    generator.Update(8000, 1000.0, 0, 0, 1);
    channel.Attach(this, ChannelRun{MODE_BPSK, "None"});
  }
  SignalChannel* Channel(int) const noexcept override { return const_cast<SignalChannel*>(&generator); }
  void Drain() {
    int entry = 0;
    while (generator.Pop(entry)) {
    }
  }
  DrivenClock clock;
  SignalChannel generator;
  ChannelControl channel;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Rig rig;
  // The escape flag would carry a caret over from the previous input.
  TextMacros macros(rig.clock);
  // The engine is not there to drain the queue: drain it well before it fills.
  constexpr std::size_t kDrainEvery = 512;
  for (std::size_t i = 0; i < size; ++i) {
    macros.TextChar(rig.channel, data[i]);
    if (i % kDrainEvery == kDrainEvery - 1) rig.Drain();
  }
  rig.Drain();

  std::int64_t moment = 0;
  std::memcpy(&moment, data, size < sizeof moment ? size : sizeof moment);
  for (std::size_t i = 0; i < size; ++i) {
    const QByteArray expansion = ExpandMacro(static_cast<char>(data[i]), static_cast<std::time_t>(moment));
    for (const char byte : expansion)
      if (static_cast<unsigned char>(byte) > 127) __builtin_trap();
  }
  return 0;
}
