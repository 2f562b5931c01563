#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "remote/remote_text.h"
#include "station/station_options.h"

namespace tarnvik {

struct WebChannel {
  QString mode;
  int frequency = 0;
  double levelDb = 0.0;  // the plan's level, 0 down to -30
  bool rsid = false;     // the plan's RSID before each file and a writer's first text
  bool txOn = false;
  QString status;  // "off", "idle", "data" or "id"
  QString current;  // the next entry
  QString sending;  // the file on the air; empty: none
  QString failed;   // the last entry that could not be sent, with why; empty: none
  int queued = 0;
  QByteArray remote;  // empty: nobody
  // The entries of the channel's program, for PUT current.
  QStringList entries;
};

struct WebMaster {
  bool enabled = false;
  // The script while stopped; while running, its holds and the lines still to run.
  QStringList lines;
};

// What the web console reads of the station and asks of it. The console implements it
// over its Station. Window thread; nothing here waits for the engine.
class WebStation {
 public:
  virtual ~WebStation() = default;

  virtual bool Running() const = 0;
  // What the station is doing, in words ("Running", "Waiting for the sound card" ...).
  virtual QString State() const { return Running() ? "Running" : "Stopped"; }
  // The settings, which the console shows as their description names them.
  virtual StationOptions Options() const = 0;
  virtual WebChannel Channel(int channel) const = 0;  // 0..15
  virtual WebMaster Master() const = 0;
  virtual QString Clock() const = 0;
  virtual QDateTime Now() const = 0;
  virtual void WriteLog(const QByteArray& line) = 0;

  // False when the station is not running.
  virtual bool SwitchOn(int channel) = 0;
  virtual bool SwitchOff(int channel) = 0;
  // A remote writer's text, by the rules every door shares; false when it could not be
  // queued (not running, full).
  virtual bool SendText(int channel, const QByteArray& text, bool macros, RemoteWriter& writer) = 0;
  // Why an entry that is not in the channel's program cannot be set; empty when it can.
  virtual QString EntryRefusal(int channel, const QString& entry) const = 0;
  virtual void SetCurrent(int channel, const QString& entry) = 0;
  // Empty when it runs, else why not.
  virtual QString Run() = 0;
  virtual void Stop() = 0;
  virtual void SetMasterEnabled(bool enabled) = 0;
  virtual void AddMasterLine(const QString& line) = 0;
  virtual bool DeleteMasterLine(int index) = 0;
  virtual void ReloadMaster() = 0;
};

}  // namespace tarnvik
