#pragma once

#include <QByteArray>
#include <QObject>
#include <memory>

namespace tarnvik {

class RemoteSessions;
class Station;
class WebServer;

// The station's figures as Prometheus series, per channel (label channel, 1 to 16) and
// for the station. They are read from the station's model, its channels, the remote
// users and the web console when a scrape asks for them; what they count is counted
// where it happens, never in the engine's block loop. Window thread.
class StationMetrics : public QObject {
  Q_OBJECT
 public:
  // The peak with nothing played, as the web console shows it.
  static constexpr double kFloorDbfs = -100.0;

  StationMetrics(Station& station, const RemoteSessions& remote, QObject* parent = nullptr);
  ~StationMetrics() override;

  // The web console whose logins and events clients are counted; none: zeros.
  void SetWeb(WebServer* web) { web_ = web; }

  // Every series now, in the text format; empty when they could not be made.
  QByteArray Scrape();

  // The peak of a steady carrier in the output, in dBFS: the carrier's amplitude under
  // the station's signal gain, at the channel's level and the drive.
  static double CarrierLevelDbfs(double signalGain, double levelDb, double driveDb);

 private:
  struct Series;
  void Update();

  Station& station_;
  const RemoteSessions& remote_;
  WebServer* web_ = nullptr;
  std::unique_ptr<Series> series_;
  double peakDbfs_ = kFloorDbfs;
};

}  // namespace tarnvik
