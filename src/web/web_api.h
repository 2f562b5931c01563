#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "web/log_view.h"
#include "web/web_http.h"
#include "web/web_log_book.h"
#include "web/web_sessions.h"
#include "web/web_users.h"

namespace tarnvik {

class WebStation;

// The web console's logins since the program started. They only grow.
struct WebLoginCounts {
  std::uint64_t logins = 0;
  std::uint64_t failures = 0;  // wrong names or passwords; a locked-out caller's tries are not counted
};

// The web console's HTTP API and static files, without sockets: one request in, one
// response out. Window thread.
class WebApi : public QObject {
  Q_OBJECT
 public:
  static constexpr qsizetype kMaxBody = 1024 * 1024;
  static constexpr int kOnAirCharacters = 80;
  static constexpr qsizetype kMaxText = 64 * 1024;
  // How much of a text sent the operator log shows.
  static constexpr qsizetype kLoggedText = 60;
  static constexpr const char* kCookieName = "tarnvik_session";

  // usersFile: the station's WEBUSERS.ini.
  WebApi(WebStation& station, QString usersFile, QObject* parent = nullptr);

  WebResponse Handle(const WebRequest& request);

  // How a password is checked against a hash: Argon2id. The fuzz driver puts a cheap one
  // in its place, so that it explores the handlers instead of the hash.
  using PasswordCheck = bool (*)(const QByteArray& hash, const QByteArray& password);
  void SetPasswordCheck(PasswordCheck check) { check_ = check; }

  // The signed-in user of a request's cookie, if any.
  std::optional<WebUser> Authenticate(const WebRequest& request);

  QJsonObject Status(const WebUser& user) const;
  // The channel as every viewer sees it, and with the user's right to write.
  QJsonObject Channel(int channel) const;
  static QJsonObject ForUser(QJsonObject channel, const WebUser& user, int index);
  QJsonObject Master() const;
  static QJsonObject LogLine(const WebLogBook::Line& line);
  // The log line as the user may read it (LogView); none when it is not for them.
  static std::optional<QJsonObject> LogLineFor(const WebLogBook::Line& line, const WebUser& user, const LogView& view);
  LogView ViewOfLog() const;

  // The transmit echo of one character.
  void Echo(int channel, std::uint8_t character);
  void SetPeak(double dbfs, bool clipped);
  double PeakDbfs() const { return peakDbfs_; }
  bool PeakClipped() const { return clipped_; }
  WebLogBook& Log() { return log_; }
  WebSessions& Sessions() { return sessions_; }
  WebStation& Station() { return station_; }
  const WebLoginCounts& Counts() const { return counts_; }
  // Who answers GET /metrics; none: no such page.
  using MetricsHandler = std::function<WebResponse(const WebRequest& request)>;
  void SetMetrics(MetricsHandler handler) { metrics_ = std::move(handler); }

  // The names GET serves ("/index.html", ...), from the compiled-in page.
  static const QHash<QByteArray, QByteArray>& StaticNames();

 signals:
  // Run, Stop, the master list or the settings changed through the API.
  void statusChanged();

 private:
  WebResponse Static(const WebRequest& request) const;
  WebResponse Login(const WebRequest& request);
  WebResponse Routed(const WebRequest& request, const WebUser& user, WebSession& session);
  WebResponse ChannelRequest(const WebRequest& request, const WebUser& user, WebSession& session, int index,
                             const QByteArray& verb);
  WebResponse AdminRequest(const WebRequest& request, const WebUser& user, const QList<QByteArray>& parts);
  std::optional<WebUser> UserNamed(const QByteArray& name) const;
  WebSession* SessionOf(const WebRequest& request);

  WebStation& station_;
  QString usersFile_;
  WebSessions sessions_;
  WebLogBook log_;
  PasswordCheck check_ = &VerifyWebPassword;
  QByteArray onAir_[16];
  double peakDbfs_ = -100.0;
  bool clipped_ = false;
  WebLoginCounts counts_;
  MetricsHandler metrics_;
};

// The session cookie's value in a Cookie header; empty when none.
QByteArray WebSessionCookie(const QByteArray& cookieHeader);

}  // namespace tarnvik
