#include "programming/channel_schedules.h"

#include <QFile>

#include "programming/remote_users.h"
#include "station/file_lines.h"
#include "station/master_script.h"
#include "station/operator_log.h"
#include "station/station_clock.h"
#include "station/station_model.h"

namespace tarnvik {
namespace {

// The entry proper ends at the first TAB; what follows is a note. A NUL ends it too, as
// the line is a C string for everything that reads it later.
QByteArray CutEntry(const QByteArray& line) {
  qsizetype n = 0;
  while (n < line.size() && line[n] != '\t' && line[n] != '\0') ++n;
  return line.left(n);
}

bool IsScheduleEntry(const QByteArray& entry) {
  return entry.toUpper().contains(".TXT") || entry.startsWith('$');
}

}  // namespace

bool ChannelSchedules::LoadSchedule(int channel) {
  ChannelProgram& program = context_.model.Program(channel);
  program.Clear();
  QFile file(context_.files.ChannelPath(channel, "schedule.lst"));
  if (!file.open(QIODevice::ReadOnly)) return true;
  QStringList entries;
  FileLines lines(file, kMaxMasterLine);
  QByteArray line;
  while (lines.Next(line)) {
    // Whole or not at all: the tail of a long note must not run as an entry.
    if (lines.TooLong()) {
      context_.log.WriteLog(TooLongLineText(StationFiles::ChannelFolderName(channel) + "/schedule.lst", lines.Number(), kMaxMasterLine));
      continue;
    }
    const QByteArray entry = CutEntry(line);
    if (IsScheduleEntry(entry)) entries << QString::fromLatin1(entry);
  }
  program.Load(entries);
  return false;
}

void ChannelSchedules::ClearSchedule(int channel) {
  context_.model.Program(channel).Clear();
  context_.channels[channel].SetStatus(STATUS_OFF);
}

void ChannelSchedules::NextEntry(int channel) {
  if (context_.channels[channel].Status() == STATUS_OFF) return;
  // The last entry stays next, so it is sent again whenever the channel is free.
  context_.model.Program(channel).Advance();
}

void ChannelSchedules::ScheduleTick() {
  context_.clock.KillTimer(kScheduleTimer);
  for (int c = 0; c < kChannelCount; ++c) {
    if (!context_.model.TxOn(c) || context_.channels[c].Busy()) continue;
    // Asked afresh for every channel: a command sent on an earlier one may have
    // stopped the engine.
    ChannelControl& channel = context_.channels[c];
    // A channel signing off its remote user ends there, whatever its box shows meanwhile.
    if (!channel.Available() || channel.Closing()) continue;
    // A file that cannot be sent starts nothing: the schedule goes on to its next entry.
    if (transmit_.Unsendable(c)) {
      NextEntry(c);
      continue;
    }
    channel.StartTransmission();
    transmit_.SendNext(c);
    NextEntry(c);
  }
  context_.clock.SetTimer(kScheduleTimer, 1500);
}

void ChannelSchedules::StartChannel(int channel) {
  StationModel& model = context_.model;
  ChannelControl& control = context_.channels[channel];
  if (!context_.engineRunning()) {
    context_.messageBox(QString::fromLatin1(kNotRunningText));
    model.SetTxOn(channel, false);
  } else {
    control.Clear();
  }
  if (!model.TxOn(channel) || !model.MasterEnabled()) return;

  const bool missing = LoadSchedule(channel);
  if (!missing) {
    control.MarkOn();
    return;
  }
  const QByteArray start = "Channel " + QByteArray::number(channel + 1) + " has no schedule.lst: ";
  // A remote user runs the channel without a schedule.
  if (context_.remote.Connected(channel)) {
    context_.log.WriteLog(start + "left on for its remote user");
    return;
  }
  context_.log.WriteLog(start + "switched off");
  model.SetTxOn(channel, false);
  control.MarkOff();
}

void ChannelSchedules::SwitchByHand(int channel, bool on) {
  StationModel& model = context_.model;
  ChannelControl& control = context_.channels[channel];
  model.SetTxOn(channel, on);
  if (on) {
    if (!context_.engineRunning()) {
      context_.messageBox(QString::fromLatin1(kNotRunningText));
      model.SetTxOn(channel, false);
      return;
    }
    control.SwitchOn();
    control.SetStatus(STATUS_ON);
    return;
  }

  control.SwitchOffNow();
  control.SetStatus(STATUS_OFF);
  model.Program(channel).Clear();
  // Taken before closing: the log names the user who was cut off.
  const QByteArray peer = context_.remote.PeerAddress(channel);
  if (context_.remote.Connected(channel)) context_.remote.CloseConnection(channel);
  context_.log.WriteLog("Op terminate [" + peer + "] on channel " + QByteArray::number(channel + 1));
}

}  // namespace tarnvik
