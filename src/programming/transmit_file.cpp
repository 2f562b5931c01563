#include "programming/transmit_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "signal/channel_queue.h"
#include "station/operator_log.h"
#include "station/station_model.h"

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

// Entries are the bytes of schedule.lst; the file system takes its own encoding of them.
QString PathOf(const StationFiles& files, int channel, const QByteArray& entry) {
  return QFile::decodeName(QFile::encodeName(files.ChannelFolder(channel)) + '/' + entry);
}

}  // namespace

TransmitFile::TransmitFile(ProgrammingContext& context, TextMacros& macros, CommandInterpreter& interpreter)
    : context_(context), macros_(macros), interpreter_(interpreter) {}

QByteArray TransmitFile::ChannelDirectory(int channel) {
  return "Channel-" + QByteArray::number(channel + 1);
}

QByteArray TransmitFile::NextEntry(int channel) const {
  return context_.model.Program(channel).Next().left(kMaxEntry).toLatin1();
}

QString TransmitFile::FilePath(int channel, const QByteArray& entry) const {
  return PathOf(context_.files, channel, entry);
}

QString TransmitFile::WhyUnsendable(const StationFiles& files, int channel, const QString& entry) {
  const QByteArray bytes = entry.left(kMaxEntry).toLatin1();
  const QString folder = QDir::cleanPath(QFileInfo(files.ChannelFolder(channel)).absoluteFilePath());
  const QString path = QDir::cleanPath(QFileInfo(PathOf(files, channel, bytes)).absoluteFilePath());
  // A schedule sends its own channel's files: "../" or a full path must not reach others.
  if (bytes.startsWith('/') || !path.startsWith(folder + '/')) return "outside the channel's folder";
  const QFileInfo info(path);
  if (!info.exists()) return "no such file";
  if (info.isDir()) return "a directory";
  if (!info.isFile()) return "not a plain file";
  if (!info.isReadable()) return "not readable";
  return {};
}

bool TransmitFile::Refuse(int channel, const QByteArray& entry) {
  const QString why = WhyUnsendable(context_.files, channel, QString::fromLatin1(entry));
  if (why.isEmpty()) return false;
  ChannelProgram& program = context_.model.Program(channel);
  if (program.NoteFailure(QString::fromLatin1(entry), why)) {
    context_.log.WriteLog("*Err TXFileWindowInput - " + ChannelDirectory(channel) + '/' + entry + ": " +
                          why.toLatin1() + " - nothing sent");
  }
  // The last entry stays next and is tried again: told once, until it can be read.
  if (program.Entries().isEmpty() && program.NoteStalled()) {
    context_.log.WriteLog("Channel " + QByteArray::number(channel + 1) +
                          ": no entry of its schedule can be sent - it stays idle until the schedule is "
                          "reloaded or the file is there");
  }
  return true;
}

bool TransmitFile::Unsendable(int channel) {
  const QByteArray entry = NextEntry(channel);
  if (entry.isEmpty() || entry.startsWith('$')) return false;
  return Refuse(channel, entry);
}

std::optional<std::string> TransmitFile::Header(int channel) {
  const QByteArray shown = ChannelDirectory(channel) + "/header.txt";
  QFile file(FilePath(channel, "header.txt"));
  if (!file.open(QIODevice::ReadOnly)) {
    if (!headerMissingTold_[channel]) {
      context_.log.WriteLog("*Err TXFile DoHeader - " + shown + ": " + file.errorString().toLatin1() +
                            " - files go out without a header");
    }
    headerMissingTold_[channel] = true;
    return std::nullopt;
  }
  headerMissingTold_[channel] = false;
  return Bytes(macros_.Expand(ReadUpToTheLimit(file)));
}

void TransmitFile::SendNext(int channel) {
  ChannelControl& control = context_.channels[channel];
  if (!control.Available()) return;

  const QByteArray entry = NextEntry(channel);
  if (entry.startsWith('$')) {
    if (entry.size() > 1 && entry[1] == '-') return;  // a caption, not a command
    interpreter_.RunEntryCommand(entry);
    context_.log.WriteLog(entry);
    return;
  }
  if (entry.isEmpty()) return;

  if (control.Busy()) {
    context_.log.WriteLog("TXFile-GLB_locked[" + QByteArray::number(channel + 1) + ']');
    return;
  }
  if (Refuse(channel, entry)) return;

  const QByteArray shown = ChannelDirectory(channel) + '/' + entry;
  QFile file(FilePath(channel, entry));
  if (!file.open(QIODevice::ReadOnly)) {
    context_.log.WriteLog("*Err TXFileWindowInput - " + shown + ": " + file.errorString().toLatin1() +
                          " - nothing sent");
    return;
  }
  FileTransmission transmission;
  transmission.header = Header(channel);
  context_.log.WriteLog(shown);
  transmission.body = Bytes(ReadUpToTheLimit(file));
  const ChannelControl::Speaking speaking(control, "schedule file " + shown.toStdString());
  if (!control.SendFile(transmission)) return;
  context_.model.Program(channel).StartOnAir(QString::fromLatin1(entry));
  ++context_.model.Counts().channels[channel].filesSent;
}

}  // namespace tarnvik
