// schedule.lst as anything the operator's editor may leave: loaded into channel 1's
// program and worked through entry by entry.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "programming/channel_schedules.h"
#include "programming/master_commands.h"
#include "programming/text_macros.h"
#include "programming/transmit_file.h"
#include "programming_fixture.h"

namespace {

using namespace tarnvik;

struct Rig : testkit::ProgrammingRig {
  Rig() : macros(clock), transmit(context, macros, master), schedules(context, transmit), master(context, schedules) {}
  TextMacros macros;
  TransmitFile transmit;
  ChannelSchedules schedules;
  MasterCommands master;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Rig rig;
  rig.WriteFile("Channel-1/schedule.lst", QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  if (rig.schedules.LoadSchedule(0)) __builtin_trap();  // the file was just written

  ChannelProgram& program = rig.programs[0];
  for (const QString& entry : program.Entries())
    if (entry.size() > 255 || entry.contains('\t') || entry.contains('\n')) __builtin_trap();
  rig.generators[0]->SetStatus(STATUS_ON);
  for (auto n = program.Entries().size(); n > 0; --n) rig.schedules.NextEntry(0);
  rig.schedules.ClearSchedule(0);
  return 0;
}
