/*
 * Checks a station program for its web console, adds a user to it, then keeps console clients
 * running against it on the loopback address. Start posts the login, and the cookie from its reply
 * opens the way for everything Tick does. Replies and socket signals arrive through the Qt event
 * loop, so that loop must run between ticks. Problems go to the fail_ callback.
 */
#include "soak_web.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>

namespace tarnvik::soak {

bool HasWebConsole(const QString& program) {
  QProcess help;
  help.start(program, {"--help"});
  if (!help.waitForFinished(10000)) return false;
  return help.readAllStandardOutput().contains("--web-user") || help.readAllStandardError().contains("--web-user");
}

bool MakeWebUser(const QString& program, const QString& stationDir, std::string& error) {
  QProcess user;
  user.start(program, {"--workdir", stationDir, "--web-user", kWebUser, "0xFFFFFFFF"});
  // The password goes in on standard input, not among the arguments; closing the channel then
  // gives the program its end of file.
  user.write(QByteArray(kWebPassword) + "\n");
  user.closeWriteChannel();
  if (!user.waitForFinished(60000) || user.exitStatus() != QProcess::NormalExit || user.exitCode() != 0) {
    error = "tarnvik --web-user failed: " + user.readAllStandardError().trimmed().toStdString();
    return false;
  }
  return true;
}

WebClients::WebClients(int port, std::function<void(const std::string&)> fail) : port_(port), fail_(std::move(fail)) {
  // Replies delete themselves after finished, so the handlers read them without freeing them.
  net_.setAutoDeleteReplies(true);
}

void WebClients::Start() { Login(); }

void WebClients::Login() {
  loggingIn_ = true;
  QNetworkRequest request(QUrl(QString("http://127.0.0.1:%1/api/login").arg(port_)));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  const QByteArray body = QJsonDocument(QJsonObject{{"user", kWebUser}, {"password", kWebPassword}}).toJson();
  QNetworkReply* reply = net_.post(request, body);
  connect(reply, &QNetworkReply::finished, this, [this, reply] {
    loggingIn_ = false;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
      // Keeps just the name and value to send back: "a=b; Path=/" becomes "a=b".
      if (name.compare("set-cookie", Qt::CaseInsensitive) == 0) cookie_ = value.left(value.indexOf(';'));
    }
    if (status != 200 || cookie_.isEmpty()) fail_("web login answered " + std::to_string(status));
  });
}

void WebClients::Poll(int poller) {
  polling_[poller] = true;
  QNetworkRequest request(QUrl(QString("http://127.0.0.1:%1/api/status").arg(port_)));
  request.setRawHeader("Cookie", cookie_);
  QNetworkReply* reply = net_.get(request);
  connect(reply, &QNetworkReply::finished, this, [this, reply, poller] {
    polling_[poller] = false;
    // The status is 0 when no HTTP answer came at all, so a refused connection is reported too.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonDocument json = QJsonDocument::fromJson(reply->readAll());
    if (status == 200 && json.isObject()) {
      ++polls;
    } else if (!stopping_) {
      fail_("GET /api/status answered " + std::to_string(status));
    }
  });
}

void WebClients::Tick(double now) {
  if (stopping_ || loggingIn_ || cookie_.isEmpty()) return;
  for (int p = 0; p < 2; ++p) {
    // A poller with a request still unanswered skips its turn, so slow answers never pile up
    // requests.
    if (now < nextPoll_[p] || polling_[p]) continue;
    // Counted from this tick, not from the due time: a poll due at 4.0 but made at 4.3 is next due
    // at 6.3, without a burst to catch up.
    nextPoll_[p] = now + 2.0;
    Poll(p);
  }
  if (!opened_) {
    // Set before the outcome is known, so a socket that fails or closes is not reopened.
    opened_ = true;
    events_ = std::make_unique<QWebSocket>(QString("http://127.0.0.1:%1").arg(port_));
    QNetworkRequest request(QUrl(QString("ws://127.0.0.1:%1/api/events").arg(port_)));
    request.setRawHeader("Cookie", cookie_);
    connect(events_.get(), &QWebSocket::connected, this, [this] { socketOpen = true; });
    connect(events_.get(), &QWebSocket::textMessageReceived, this, [this](const QString& message) {
      ++events;
      eventBytes += message.size();
    });
    connect(events_.get(), &QWebSocket::disconnected, this, [this] {
      socketOpen = false;
      if (!stopping_) fail_("the events socket closed: " + events_->closeReason().toStdString());
    });
    events_->open(request);
  }
}

void WebClients::Stop() {
  // Must come before the close, whose disconnected handler would otherwise report a failure.
  stopping_ = true;
  if (events_) events_->close();
  // Kept-alive connections would still count among the station's sockets.
  net_.clearConnectionCache();
}

}  // namespace tarnvik::soak
