#pragma once

// The web console's clients in a soak: two pages polling GET /api/status and one events
// socket held for the whole run, all signed in as one web user. Left out when the build
// has no web console.

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QWebSocket>
#include <functional>
#include <memory>
#include <string>

namespace tarnvik::soak {

// True when the program offers --web-user (and so the console).
bool HasWebConsole(const QString& program);

// Writes the soak's web user into the station directory; false with the reason.
bool MakeWebUser(const QString& program, const QString& stationDir, std::string& error);

inline constexpr const char* kWebUser = "soakweb";
inline constexpr const char* kWebPassword = "soak-web-password-1";

class WebClients : public QObject {
 public:
  WebClients(int port, std::function<void(const std::string&)> fail);

  void Start();
  // Every 2 s for each poller; the events socket is opened once, after the login.
  void Tick(double now);
  // Closes the events socket (its close is then expected).
  void Stop();

  long polls = 0;       // answered with 200
  long events = 0;      // messages on the events socket
  long eventBytes = 0;  // of those, the bytes
  bool socketOpen = false;

 private:
  void Login();
  void Poll(int poller);

  int port_;
  std::function<void(const std::string&)> fail_;
  QNetworkAccessManager net_;
  QByteArray cookie_;
  bool loggingIn_ = false;
  bool stopping_ = false;
  bool opened_ = false;
  double nextPoll_[2] = {0, 1};
  bool polling_[2] = {false, false};
  std::unique_ptr<QWebSocket> events_;
};

}  // namespace tarnvik::soak
