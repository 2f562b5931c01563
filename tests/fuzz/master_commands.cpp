// A master script of any bytes: every line prepared and run as a command, then the same
// lines as the master list worked off by the clock timer, with generators standing in
// for a running engine. Master.lst holds the input too, for $RELOAD.
#include <QByteArray>
#include <QDir>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "programming/channel_schedules.h"
#include "programming/master_commands.h"
#include "programming/text_macros.h"
#include "programming/transmit_file.h"
#include "station/master_script.h"
#include "programming_fixture.h"

namespace {

using namespace tarnvik;

constexpr int kTicks = 4;

struct Rig : testkit::ProgrammingRig {
  Rig() {
    model.SetMasterEnabled(true);
    for (int n = 1; n <= kChannelCount; ++n) WriteFile(QString("Channel-%1/schedule.lst").arg(n), "$- on the air\n");
  }
  // Every input starts from the same station: nothing queued, listed or logged.
  void Reset() {
    for (int c = 0; c < kChannelCount; ++c) {
      Take(c);
      model.SetTxOn(c, false);
      programs[c].Clear();
      generators[c]->SetStatus(STATUS_OFF);
      generators[c]->SetLock(0);
    }
    model.SetMasterEnabled(true);
    model.Master().Clear();
    model.Master().SetRunning(true);
    // Undoes what a $Mode changed: the modes, the tones and the run's plan.
    AttachRun(settings.operatorMode);
    source.moved.clear();
    EngineConfig config;
    ApplyDefaultPlan(config);
    plan.BeginRun(config);
    QDir(files.Path("Log")).removeRecursively();
    QDir(dir.path()).mkdir("Log");
    boxes.clear();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Rig rig;
  rig.Reset();
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  rig.WriteFile(MasterScript::kFileName, input);

  TextMacros macros(rig.clock);
  MasterCommands* master = nullptr;
  struct Forward : CommandInterpreter {
    MasterCommands*& to;
    explicit Forward(MasterCommands*& t) : to(t) {}
    bool RunEntryCommand(const QByteArray& line) override { return to->RunEntryCommand(line); }
  } forward(master);
  TransmitFile transmit(rig.context, macros, forward);
  ChannelSchedules schedules(rig.context, transmit);
  MasterCommands commands(rig.context, schedules);
  master = &commands;

  const QList<QByteArray> lines = input.split('\n');
  for (const QByteArray& line : lines) {
    const QByteArray prepared = PrepareLine(line);
    if (prepared.size() > 254 || prepared.contains('\t')) __builtin_trap();
    commands.RunEntryCommand(line);
    for (int c = 0; c < kChannelCount; ++c) rig.Take(c);
  }

  rig.model.Master().Load({});
  for (const QByteArray& line : lines) rig.model.Master().Insert(-1, QString::fromLatin1(line));
  for (int t = 0; t < kTicks; ++t) {
    rig.clock.Advance(1000);
    commands.ClockTick();
  }
  return 0;
}
