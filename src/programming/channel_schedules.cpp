#include "programming/channel_schedules.h"

#include <QFile>

#include "panel/operator_log.h"
#include "panel/panel.h"
#include "panel/station_clock.h"
#include "programming/remote_users.h"
#include "signal/channel_state.h"
#include "signal/psk_gen.h"

namespace tarnvik {
namespace {

// Room for 255 characters and the terminator: a longer line comes in several reads.
constexpr qint64 kLineBuffer = 256;

void Push(CPSKGen* generator, int entry) {
  if (generator) generator->Push(entry);
}

// The entry proper ends at the first TAB or line end; what follows is a note. A NUL
// ends it too, as the line is a C string for everything that reads it later.
QByteArray CutEntry(const char* line, qint64 length) {
  qint64 n = 0;
  while (n < length && line[n] != '\t' && line[n] != '\n' && line[n] != '\r' && line[n] != '\0') ++n;
  return QByteArray(line, n);
}

bool IsScheduleEntry(const QByteArray& entry) {
  return entry.toUpper().contains(".TXT") || entry.startsWith('$');
}

void EmptyCombo(ListControl& combo) {
  combo.ResetContent();
  combo.SetText(QString());
}

}  // namespace

bool ChannelSchedules::LoadSchedule(int channel) {
  ListControl& combo = context_.panel.ScheduleCombo(channel);
  EmptyCombo(combo);
  combo.SetEnabled(true);

  QFile file(QString::fromLatin1(TransmitFile::ChannelDirectory(channel) + "/schedule.lst"));
  if (!file.open(QIODevice::ReadOnly)) return true;
  char line[kLineBuffer];
  for (;;) {
    const qint64 length = file.readLine(line, kLineBuffer);
    if (length <= 0) break;
    const QByteArray entry = CutEntry(line, length);
    if (IsScheduleEntry(entry)) combo.AddString(QString::fromLatin1(entry));
  }
  return false;
}

void ChannelSchedules::ClearSchedule(int channel) {
  EmptyCombo(context_.panel.ScheduleCombo(channel));
  ChannelStatus[channel].store(STATUS_OFF);
}

void ChannelSchedules::NextEntry(int channel) {
  if (ChannelStatus[channel].load() == STATUS_OFF) return;
  ListControl& combo = context_.panel.ScheduleCombo(channel);
  // The last entry stays current, so it is sent again whenever the channel is free.
  if (combo.GetCount() == 0) return;
  combo.SetText(combo.GetText(0));
  combo.DeleteString(0);
}

void ChannelSchedules::ScheduleTick() {
  context_.clock.KillTimer(kScheduleTimer);
  for (int c = 0; c < kChannelCount; ++c) {
    if (!context_.panel.TxOnBox(c).Checked() || GLB_locked[c].load() == LOCK_BUSY) continue;
    // Asked afresh for every channel: a command sent on an earlier one may have
    // stopped the engine.
    CPSKGen* generator = context_.generator(c);
    if (!generator) continue;
    generator->Push(context_.panel.settings.operatorMode);
    generator->Push(CODE_CARRIER_ON);
    generator->Push(CODE_ON);
    transmit_.TXFile(c);
    NextEntry(c);
  }
  context_.clock.SetTimer(kScheduleTimer, 1500);
}

void ChannelSchedules::StartChannel(int channel) {
  Control& box = context_.panel.TxOnBox(channel);
  if (!context_.engineRunning()) {
    context_.messageBox(QString::fromLatin1(kNotRunningText));
    box.SetChecked(false);
  } else if (CPSKGen* generator = context_.generator(channel)) {
    generator->Clear();
  }
  if (!box.Checked() || !context_.panel.enable.Checked()) return;

  const bool missing = LoadSchedule(channel);
  if (!missing) {
    Push(context_.generator(channel), CODE_ON);
    return;
  }
  // A remote user runs the channel without a schedule.
  if (context_.remote.Connected(channel)) return;
  box.SetChecked(false);
  Push(context_.generator(channel), CODE_OFF);
}

void ChannelSchedules::TxOnClicked(int channel) {
  Control& box = context_.panel.TxOnBox(channel);
  if (box.Checked()) {
    if (!context_.engineRunning()) {
      context_.messageBox(QString::fromLatin1(kNotRunningText));
      box.SetChecked(false);
      return;
    }
    CPSKGen* generator = context_.generator(channel);
    Push(generator, context_.panel.settings.operatorMode);
    Push(generator, CODE_CARRIER_ON);
    Push(generator, CODE_IDLE);
    Push(generator, CODE_ON);
    ChannelStatus[channel].store(STATUS_ON);
    return;
  }

  if (context_.engineRunning()) {
    if (CPSKGen* generator = context_.generator(channel)) {
      // Silent at once: whatever is still queued must not go on the air.
      generator->SetMode(MODE_SILENT);
      generator->Clear();
      generator->Push(CODE_OFF);
      generator->Push(CODE_NOP);
    }
  }
  ChannelStatus[channel].store(STATUS_OFF);
  EmptyCombo(context_.panel.ScheduleCombo(channel));
  // Taken before closing: the log names the user who was cut off.
  const QByteArray peer = context_.remote.PeerAddress(channel);
  if (context_.remote.Connected(channel)) context_.remote.CloseConnection(channel);
  context_.log.WriteLog("Op terminate [" + peer + "] on channel " + QByteArray::number(channel + 1));
}

}  // namespace tarnvik
