#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/engine_events.h"
#include "ptt/ptt_line.h"
#include "ptt/ptt_setting.h"

namespace tarnvik {

class OperatorLog;

// The station's key line for one run: made at Run from the operator's PTT fields, keyed by
// the engine thread, its results logged and shown on the window thread. A failing line
// never stops the audio: the station transmits unkeyed and says so.
class TransmitterKeying {
 public:
  using MessageBoxFunction = std::function<void(const QString& text, bool error)>;
  using LineFactory = std::function<std::unique_ptr<PttLine>(const PttSetting&)>;

  // writeLog false: the message box writes the log line itself.
  TransmitterKeying(OperatorLog& log, MessageBoxFunction box, LineFactory factory = {}, bool writeLog = true);
  ~TransmitterKeying();

  // Window thread, at Run. False when the setting is bad (shown and logged); the run
  // then goes on unkeyed.
  bool Prepare(const QString& text);
  // True when Prepare made a line that keys something.
  bool Active() const { return line_ != nullptr; }

  // Engine thread: keys or unkeys and posts the result.
  void Key(bool on, EngineEvents& post) noexcept;

  // Window thread: the engine's report of Key.
  void OnKeyed(bool on, bool ok);
  // Window thread, once the engine has ended: never leaves the transmitter keyed.
  void Release();

 private:
  void RememberFailure(const std::string& why);
  void Fail(const QString& text);

  OperatorLog& log_;
  MessageBoxFunction box_;
  LineFactory factory_;
  bool writeLog_;
  std::unique_ptr<PttLine> line_;
  std::string describe_;
  std::mutex errorMutex_;
  std::string error_;  // the last failure's reason, written on the engine thread
};

}  // namespace tarnvik
