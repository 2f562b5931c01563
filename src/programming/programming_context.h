#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "channel/channels.h"
#include "programming/channel_program.h"

namespace tarnvik {

class Panel;
class OperatorLog;
class StationClock;
class RemoteUsers;
class ChannelPlanModel;

// What the channel programming works with; the console gives it. Window thread.
struct ProgrammingContext {
  Panel& panel;
  OperatorLog& log;
  StationClock& clock;
  RemoteUsers& remote;
  Channels& channels;
  ChannelPrograms& programs;
  // A modal message box for the operator.
  std::function<void(const QString& text)> messageBox;
  // The Stop command of the window ($KILL).
  std::function<void()> stop;
  // The engine runs (between Run and Stop).
  std::function<bool()> engineRunning;
  // The channel plan and, while running, the run's.
  ChannelPlanModel& plan;
};

// The master command interpreter, as the schedules and transmit files call it.
class CommandInterpreter {
 public:
  virtual ~CommandInterpreter() = default;
  // True when the line is done with (consumed), false when kept.
  virtual bool ProcessListBoxCommand(const QByteArray& line) = 0;
};

}  // namespace tarnvik
