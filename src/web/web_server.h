#pragma once

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "station/web_address.h"
#include "web/web_api.h"
#include "web/web_events.h"

class QSslConfiguration;
class QTcpSocket;
class QWebSocketServer;

namespace tarnvik {

class WebHttp;
class WebListener;
class WebStation;
struct WebRequestHead;

// Where and how the web console listens.
struct WebServerSettings {
  QHostAddress address;
  quint16 port = 0;  // 0: any free port (tests)
  QString certFile;  // PEM; both or neither
  QString keyFile;
  bool insecure = false;  // plain HTTP on an address other than loopback
};

// The web console: HTTP API, page and events socket on one port. Window thread, on its
// event loop; it never waits for a client or for the engine.
class WebServer : public QObject {
  Q_OBJECT
 public:
  // usersFile: the station's WEBUSERS.ini.
  WebServer(WebStation& station, QString usersFile, QObject* parent = nullptr);
  ~WebServer() override;

  // Empty when listening, else the line for the operator. Logs what it does.
  QString Listen(const WebServerSettings& settings);
  quint16 Port() const;
  bool Tls() const;

  WebApi& Api() { return api_; }
  WebEvents& Events() { return events_; }
  // The station's hooks: its log lines, transmit echo, mix peak and spectrum rows.
  void LogLine(const QByteArray& line) { api_.Log().Add(line); }
  void Echo(int channel, std::uint8_t character) { api_.Echo(channel, character); }
  void Peak(double dbfs, bool clipped) { api_.SetPeak(dbfs, clipped); }
  void SpectrumRow(const QByteArray& row) { events_.SpectrumRow(row); }
  // Spectrum rows are wanted only while somebody watches.
  bool Watched() const { return events_.Count() > 0; }

 private:
  void Upgrade(QTcpSocket* socket, const WebRequestHead& head);
  std::optional<QSslConfiguration> LoadTls(const WebServerSettings& settings, QString& why);

  WebStation& station_;
  QString usersFile_;
  WebApi api_;
  WebEvents events_;
  std::unique_ptr<WebHttp> http_;
  WebListener* listener_ = nullptr;
  QWebSocketServer* sockets_ = nullptr;
  struct Upgrading {
    QPair<QHostAddress, quint16> peer;
    QPointer<QTcpSocket> transport;
    WebUser user;
  };
  QList<Upgrading> upgrading_;
};


}  // namespace tarnvik
