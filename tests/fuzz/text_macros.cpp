// Text with macro escapes into one generator, as the operator and the telnet callers
// type it; and every byte as a macro character at a moment taken from the input.
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "panel/station_clock.h"
#include "programming/text_macros.h"
#include "signal/operator_settings.h"
#include "signal/psk_gen.h"

namespace {

using namespace tarnvik;

struct Rig {
  Rig() : clock(QDateTime(QDate(2026, 12, 18), QTime(14, 5, 9))), generator(settings) {
    generator.SetChannel(0, 0);
    generator.Init(8000, 1000.0, MODE_SILENT);
    generator.Update(8000, 1000.0, 0, 0, 1);
  }
  void Drain() {
    int entry = 0;
    while (generator.Pop(entry)) {
    }
  }
  DrivenClock clock;
  OperatorSettings settings;
  CPSKGen generator;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Rig rig;
  // The escape flag would carry a caret over from the previous input.
  TextMacros macros(rig.clock);
  // A full queue waits for the engine, which is not there: drain well before that.
  constexpr std::size_t kDrainEvery = 512;
  for (std::size_t i = 0; i < size; ++i) {
    macros.TextChar(rig.generator, data[i]);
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
