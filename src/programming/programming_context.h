#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "engine/proc_thread.h"

namespace tarnvik {

class Panel;
class OperatorLog;
class StationClock;
class RemoteUsers;

// What the channel programming works with; the console gives it. Window thread.
struct ProgrammingContext {
  Panel& panel;
  OperatorLog& log;
  StationClock& clock;
  RemoteUsers& remote;
  // Dispatches pending window messages (PumpMessages).
  std::function<void()> pump;
  // A modal message box for the operator.
  std::function<void(const QString& text)> messageBox;
  // The Stop command of the window ($KILL).
  std::function<void()> stop;
  // The engine exists (between Run and Stop).
  std::function<bool()> engineRunning = [] { return g_engine.load() != nullptr; };
  // The running engine's generator of a channel, or null.
  std::function<CPSKGen*(int channel)> generator = [](int channel) -> CPSKGen* {
    CProcThread* engine = g_engine.load();
    if (!engine || channel < 0 || channel >= kChannelCount) return nullptr;
    return engine->generators[channel].load();
  };
};

// The master command interpreter, as the schedules and transmit files call it.
class CommandInterpreter {
 public:
  virtual ~CommandInterpreter() = default;
  // True when the line is done with (consumed), false when kept.
  virtual bool ProcessListBoxCommand(const QByteArray& line) = 0;
};

}  // namespace tarnvik
