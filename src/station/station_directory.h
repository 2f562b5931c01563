#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace tarnvik {

// A directory is a station once it has a master list or a first channel.
bool IsStation(const QString& directory);

// The user's own station, for a program started elsewhere: $XDG_DATA_HOME/tarnvik/station,
// under $HOME/.local/share without it.
QString UserStationDirectory(const QProcessEnvironment& environment);

// Where an installed program finds the example station, in this order: the share
// directory beside its bin directory, then those of $XDG_DATA_DIRS (/usr/local/share and
// /usr/share without it).
QStringList ExampleStationDirectories(const QString& binaryDirectory, const QProcessEnvironment& environment);

struct StationDirectory {
  QString path;                    // absolute
  std::vector<std::string> notes;  // for the operator log: which directory, and why
  QString error;                   // not empty: there is no station to be had
  bool inUse = false;              // the error: another program has the station
  bool madeFromExample = false;    // a new station, copied from the example just now
};

class StationLock;

// --workdir when given (made from the first example that exists when it is empty);
// otherwise the current directory when it is a station, else the user's own, made from
// the example when it is not there yet (or is empty), so a program started in any
// directory does not fill it with a station's directories.
// With a lock, the station is locked before anything in it is made; when another
// program holds it, nothing is made or changed and the error says who has it.
StationDirectory FindStationDirectory(const QString& workdir, const QString& current, const QString& userStation,
                                      const QStringList& examples, StationLock* lock = nullptr);

}  // namespace tarnvik
