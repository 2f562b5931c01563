#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>
#include <memory>

#include "web/web_server.h"
#include "web/web_station.h"

namespace tarnvik {

class RemoteSessions;
class SpectrumAnalyser;
class Station;
class StationProgramming;

// The web console over the station: what the API reads and asks of it, and the feeds
// it takes from the station (log lines, transmit echo, peak, spectrum rows of the mix).
// Window thread.
class StationWebLink : public QObject, public WebStation {
  Q_OBJECT
 public:
  static constexpr int kRowMs = 250;
  static constexpr int kMaxRowsWaiting = 8;
  static constexpr double kFloorDb = -100.0;

  StationWebLink(Station& station, StationProgramming& programming, RemoteSessions& remote,
                 QObject* parent = nullptr);
  ~StationWebLink() override;

  // Empty when listening, else why not.
  QString Listen(const WebServerSettings& settings) { return server_.Listen(settings); }
  WebServer& Server() { return server_; }

  // The mix as the engine wrote it (Station::mixBlock).
  void OnMixBlock(const float* samples, int count, int peak, bool clipped);
  // A spectrum row of dB values as bytes: 0 for kFloorDb or below, 255 for 0 dBFS.
  static QByteArray QuantiseRow(const float* db, int bins);

  bool Running() const override;
  QString State() const override;
  StationOptions Options() const override;
  WebChannel Channel(int channel) const override;
  WebMaster Master() const override;
  QString Clock() const override;
  QDateTime Now() const override;
  void WriteLog(const QByteArray& line) override;
  bool SwitchOn(int channel) override;
  bool SwitchOff(int channel) override;
  bool SendText(int channel, const QByteArray& text, bool macros, RemoteWriter& writer) override;
  QString EntryRefusal(int channel, const QString& entry) const override;
  void SetCurrent(int channel, const QString& entry) override;
  QString Run() override;
  void Stop() override;
  void SetMasterEnabled(bool enabled) override;
  void AddMasterLine(const QString& line) override;
  bool DeleteMasterLine(int index) override;
  void ReloadMaster() override;

 private:
  void NextRow();

  Station& station_;
  StationProgramming& programming_;
  RemoteSessions& remote_;
  WebServer server_;
  std::unique_ptr<SpectrumAnalyser> analyser_;
  QList<QByteArray> rows_;
  QTimer rowTimer_;
};

}  // namespace tarnvik
