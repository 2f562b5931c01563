#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "channel/channels.h"
#include "station/station_files.h"

namespace tarnvik {

class OperatorLog;
class StationClock;
class StationModel;
class RemoteUsers;

// What the channel programming works with; the station gives it. Window thread.
struct ProgrammingContext {
  StationModel& model;
  const StationFiles& files;
  OperatorLog& log;
  StationClock& clock;
  RemoteUsers& remote;
  Channels& channels;
  // A message for the operator (a box in the window, a line on stderr headless).
  std::function<void(const QString& text)> messageBox;
  // The station's Stop ($KILL).
  std::function<void()> stop;
  // The engine runs and is not stopping: what is sent goes on the air.
  std::function<bool()> engineRunning;
};

// The master command interpreter, as the schedules and transmit files call it.
class CommandInterpreter {
 public:
  virtual ~CommandInterpreter() = default;
  // A "$" entry of a channel's schedule. True when the line is done with.
  virtual bool RunEntryCommand(const QByteArray& line) = 0;
};

}  // namespace tarnvik
