/*
 * Joins file names to the station's root: with root "/s", ChannelPath(0, "a.txt") gives
 * "/s/Channel-1/a.txt".
 */
#include "station/station_files.h"

#include <QDir>

namespace tarnvik {

StationFiles::StationFiles(QString root) : root_(std::move(root)) {}

// Without a root, the name is returned unchanged; an absolute name also ignores the root.
QString StationFiles::Path(const QString& name) const { return root_.isEmpty() ? name : QDir(root_).filePath(name); }

QString StationFiles::ChannelFolderName(int channel) { return QString("Channel-%1").arg(channel + 1); }

QString StationFiles::ChannelPath(int channel, const QString& name) const {
  return Path(ChannelFolderName(channel) + "/" + name);
}

}  // namespace tarnvik
