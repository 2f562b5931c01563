#pragma once

#include <QString>

namespace tarnvik {

// Where a station's files are. Every file the station reads or writes is named from its
// directory, given at start-up; the process's working directory never stands in for it.
class StationFiles {
 public:
  StationFiles() = default;
  explicit StationFiles(QString root);

  const QString& Root() const { return root_; }
  // A file or folder of the station: "Master.lst", "Log".
  QString Path(const QString& name) const;
  // "Channel-N" with channel + 1: the channel's folder as the log names it.
  static QString ChannelFolderName(int channel);
  QString ChannelFolder(int channel) const { return Path(ChannelFolderName(channel)); }
  QString ChannelPath(int channel, const QString& name) const;

 private:
  QString root_;
};

}  // namespace tarnvik
