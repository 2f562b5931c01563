#include "programming/transmit_file.h"

#include <QFile>

#include "panel/operator_log.h"
#include "panel/panel.h"
#include "signal/channel_state.h"
#include "signal/psk_gen.h"

namespace tarnvik {
namespace {

constexpr qint64 kPieceSize = 80;
constexpr int kMaxEntry = 255;
constexpr int kIdleFrame = 10;  // idles around a file, so it stands apart on the air
constexpr int CR = 13;
constexpr int LF = 10;

}  // namespace

QByteArray TransmitFile::ChannelDirectory(int channel) {
  return "Channel-" + QByteArray::number(channel + 1);
}

QByteArray TransmitFile::CurrentEntry(int channel) const {
  return context_.panel.ScheduleCombo(channel).Text().left(kMaxEntry).toLatin1();
}

bool TransmitFile::StillRunning(int channel, const CPSKGen& generator) const {
  return context_.generator(channel) == &generator;
}

bool TransmitFile::Send(int channel, CPSKGen& generator, int entry) const {
  generator.Push(entry);
  return StillRunning(channel, generator);
}

void TransmitFile::Pump() const {
  if (context_.pump) context_.pump();
}

void TransmitFile::DoHeader(int channel, CPSKGen& generator) {
  if (!Send(channel, generator, CODE_FILE)) return;
  const QByteArray path = ChannelDirectory(channel) + "/header.txt";
  QFile file(QFile::decodeName(path));
  if (!file.open(QIODevice::ReadOnly)) {
    // The file step then reads this message as its file name and reports that.
    context_.panel.ScheduleCombo(channel).SetText(QString::fromLatin1("*Err TXFile DoHeader - " + path));
    return;
  }
  if (!Send(channel, generator, CR) || !Send(channel, generator, LF)) return;
  char piece[kPieceSize];
  for (qint64 length; (length = file.read(piece, kPieceSize)) > 0;) {
    for (qint64 k = 0; k < length; ++k) {
      macros_.TextChar(generator, static_cast<std::uint8_t>(piece[k]));
      if (!StillRunning(channel, generator)) return;
    }
    Pump();
    if (!StillRunning(channel, generator)) return;
  }
}

void TransmitFile::TXFile(int channel) {
  CPSKGen* const running = context_.generator(channel);
  if (running == nullptr) return;
  CPSKGen& generator = *running;

  const QByteArray entry = CurrentEntry(channel);
  if (entry.startsWith('$')) {
    if (entry.size() > 1 && entry[1] == '-') return;  // a caption, not a command
    interpreter_.ProcessListBoxCommand(entry);
    context_.log.WriteLog(entry);
    return;
  }
  if (entry.isEmpty()) return;

  const int n = channel + 1;
  if (GLB_locked[channel].load() == LOCK_BUSY) {
    context_.log.WriteLog("TXFile-GLB_locked[" + QByteArray::number(n) + ']');
    return;
  }

  DoHeader(channel, generator);
  if (!StillRunning(channel, generator)) return;

  const QByteArray path = ChannelDirectory(channel) + '/' + CurrentEntry(channel);
  QFile file(QFile::decodeName(path));
  if (!file.open(QIODevice::ReadOnly)) {
    context_.log.WriteLog("*Err TXFileWindowInput - " + path);
  } else {
    context_.log.WriteLog(path);
    auto push = [&](int value) { return Send(channel, generator, value); };
    if (!push(CODE_FILE)) return;
    // Held until the engine takes CODE_UNLOCK, so the schedule waits for the file.
    GLB_locked[channel].store(LOCK_BUSY);
    for (int k = 0; k < kIdleFrame; ++k) {
      if (!push(CODE_IDLE)) return;
    }
    if (!push(CR) || !push(LF)) return;
    char piece[kPieceSize];
    for (qint64 length; (length = file.read(piece, kPieceSize)) > 0;) {
      for (qint64 k = 0; k < length; ++k) {
        if (!push(static_cast<unsigned char>(piece[k]))) return;
      }
      Pump();
      if (!StillRunning(channel, generator)) return;
    }
    file.close();
    for (int k = 0; k < kIdleFrame; ++k) {
      if (!push(CODE_IDLE)) return;
    }
    if (!push(CODE_UNLOCK)) return;
  }
  generator.Push(CODE_ON);
}

}  // namespace tarnvik
