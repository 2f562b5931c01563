#include "programming/transmit_file.h"

#include <QFile>
#include <algorithm>

#include "panel/operator_log.h"
#include "signal/channel_queue.h"

namespace tarnvik {
namespace {

constexpr int kMaxEntry = 255;
// More than a channel can ever take at once: such a file is refused, not read whole.
constexpr qint64 kMostBytes = static_cast<qint64>(ChannelQueue::kCapacity + ChannelControl::kBacklogEntries) + 1;

std::string Bytes(const QByteArray& bytes) { return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())); }

// At most kMostBytes of the file, in a buffer of the file's own size: a read of kMostBytes
// sets aside over a megabyte for every file sent, which the allocator keeps in its heap
// and the station's memory creeps up by, hour after hour.
QByteArray ReadUpToTheLimit(QFile& file) {
  const qint64 size = file.isSequential() ? kMostBytes : std::min(kMostBytes, file.size() + 1);
  return file.read(std::max<qint64>(size, 1));
}

}  // namespace

QByteArray TransmitFile::ChannelDirectory(int channel) {
  return "Channel-" + QByteArray::number(channel + 1);
}

QByteArray TransmitFile::CurrentEntry(int channel) const {
  return context_.programs[channel].Current().left(kMaxEntry).toLatin1();
}

std::optional<std::string> TransmitFile::Header(int channel) {
  const QByteArray path = ChannelDirectory(channel) + "/header.txt";
  QFile file(QFile::decodeName(path));
  if (!file.open(QIODevice::ReadOnly)) {
    // The file step then reads this message as its file name and reports that.
    context_.programs[channel].SetHeaderFailure(QString::fromLatin1("*Err TXFile DoHeader - " + path));
    return std::nullopt;
  }
  return Bytes(macros_.Expand(ReadUpToTheLimit(file)));
}

void TransmitFile::TXFile(int channel) {
  ChannelControl& control = context_.channels[channel];
  if (!control.Available()) return;

  const QByteArray entry = CurrentEntry(channel);
  if (entry.startsWith('$')) {
    if (entry.size() > 1 && entry[1] == '-') return;  // a caption, not a command
    interpreter_.ProcessListBoxCommand(entry);
    context_.log.WriteLog(entry);
    return;
  }
  if (entry.isEmpty()) return;

  if (control.Busy()) {
    context_.log.WriteLog("TXFile-GLB_locked[" + QByteArray::number(channel + 1) + ']');
    return;
  }

  FileTransmission transmission;
  transmission.header = Header(channel);
  const QByteArray path = ChannelDirectory(channel) + '/' + CurrentEntry(channel);
  QFile file(QFile::decodeName(path));
  if (!file.open(QIODevice::ReadOnly)) {
    context_.log.WriteLog("*Err TXFileWindowInput - " + path);
  } else {
    context_.log.WriteLog(path);
    transmission.body = Bytes(ReadUpToTheLimit(file));
  }
  control.SendFile(transmission);
}

}  // namespace tarnvik
