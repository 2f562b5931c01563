#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace tarnvik {

struct WebSettings {
  int rate = 0;
  QString mode;
  int freq = 0;
  int shift = 0;
  QString callsign;
  QString card;
  double drive = 0;
};

struct WebChannel {
  QString mode;
  int frequency = 0;
  bool txOn = false;
  QString status;  // "off", "idle", "data" or "id"
  QString current;
  int queued = 0;
  QByteArray remote;  // empty: nobody
  // The entries of the channel's program, for PUT current.
  QStringList entries;
};

struct WebMaster {
  bool enabled = false;
  QString caption;
  QStringList lines;
};

// What the web console reads of the station and asks of it. The console implements it
// over its Station. Window thread; nothing here waits for the engine.
class WebStation {
 public:
  virtual ~WebStation() = default;

  virtual bool Running() const = 0;
  virtual WebSettings Settings() const = 0;
  virtual WebChannel Channel(int channel) const = 0;  // 0..15
  virtual WebMaster Master() const = 0;
  virtual QString Clock() const = 0;
  virtual QDateTime Now() const = 0;
  virtual void WriteLog(const QByteArray& line) = 0;

  // False when the station is not running.
  virtual bool SwitchOn(int channel) = 0;
  virtual bool SwitchOff(int channel) = 0;
  // Queued as a telnet user's typing is; false when it could not be (not running, full).
  virtual bool SendText(int channel, const QByteArray& text, bool macros) = 0;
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
