/*
 * Answers the web console's HTTP requests: the metrics, the compiled-in pages and the JSON
 * endpoints under /api/. Handle is the gate, checking body size, session, user and, for changing
 * methods, the CSRF token; Routed then picks the endpoint and hands channel and admin work to
 * ChannelRequest and AdminRequest. Those act through WebStation, log who did it and answer with a
 * result. Channel states and log lines pass a per-user filter on the way out. Echo and SetPeak
 * feed in what the status answers report as on-air text and peak.
 */
#include "web/web_api.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <cmath>

#include "station/settings_description.h"
#include "web/web_station.h"

namespace tarnvik {
namespace {

QByteArray Json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

WebResponse Ok(const QJsonObject& o) {
  WebResponse r;
  r.body = Json(o);
  return r;
}

QByteArray ContentTypeOf(const QString& name) {
  if (name.endsWith(".html")) return "text/html; charset=utf-8";
  if (name.endsWith(".js")) return "text/javascript; charset=utf-8";
  if (name.endsWith(".css")) return "text/css; charset=utf-8";
  if (name.endsWith(".svg")) return "image/svg+xml";
  if (name.endsWith(".png")) return "image/png";
  return "application/octet-stream";
}

// These methods need the CSRF token in Handle. An endpoint reached by GET must therefore change
// nothing, and a further changing method would have to be added here first.
bool StateChanging(const QByteArray& method) { return method == "POST" || method == "PUT" || method == "DELETE"; }

// A JSON object body; false for anything else.
bool BodyObject(const WebRequest& request, QJsonObject& out) {
  // On failure out keeps what it held, so callers must not read it after a false.
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
  out = doc.object();
  return true;
}

// The index of a channel number "1".."16"; -1 for anything else.
int ChannelIndex(const QByteArray& text) {
  bool ok = false;
  const int n = text.toInt(&ok);
  // toInt is more lenient than a channel number may be, so the length and first character are
  // checked too: "7" gives 6 and "16" gives 15, while "07", "+7" and "17" give -1.
  if (!ok || n < 1 || n > 16 || text.size() > 2 || text.startsWith('0') || text.startsWith('+')) return -1;
  return n - 1;
}

// A schedule entry a web user may set: one of the program's, or a plain file name of the
// channel's folder (no path, nothing hidden, no command).
bool AllowedEntry(const QString& entry, const QStringList& entries) {
  // An entry already in the program passes as it is, even one the rules below would refuse; they
  // bind just the names a user brings in.
  if (entries.contains(entry)) return true;
  if (entry.isEmpty() || entry.size() > 255 || entry.startsWith('.')) return false;
  for (const QChar c : entry) {
    // isLetterOrNumber accepts letters of other scripts too, hence the ASCII limit in the next
    // line. A slash is not in the list, so "a/b" is refused.
    const bool ok = c.isLetterOrNumber() || c == '.' || c == '_' || c == '-' || c == ' ';
    if (!ok || c.unicode() > 127) return false;
  }
  return true;
}

// Who did it, for the operator log's line of a web action.
QByteArray Who(const WebUser& user, const WebRequest& request) { return "Web " + user.name + " from " + request.peer; }

// The start of a text for a log line: line ends and other control bytes as blanks.
QByteArray TextHead(const QByteArray& text) {
  // Cut first, so the loop works on a short copy. A line end left in the text would let it start a
  // log line of its own.
  QByteArray head = text.left(WebApi::kLoggedText);
  for (char& c : head)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  return head;
}

// A name from outside, for a log line.
QByteArray Printable(const QByteArray& name) { return ValidWebUserName(name) ? name : QByteArray("?"); }

}  // namespace

// Goes through the parts between semicolons and returns the value of the first whose name matches.
// The "=" belongs to the prefix, so a cookie whose name merely begins the same way does not count.
QByteArray WebSessionCookie(const QByteArray& cookieHeader) {
  for (const QByteArray& part : cookieHeader.split(';')) {
    const QByteArray p = part.trimmed();
    const QByteArray prefix = QByteArray(WebApi::kCookieName) + '=';
    if (p.startsWith(prefix)) return p.mid(prefix.size());
  }
  return {};
}

WebApi::WebApi(WebStation& station, QString usersFile, QObject* parent)
    : QObject(parent), station_(station), usersFile_(std::move(usersFile)) {}

const QHash<QByteArray, QByteArray>& WebApi::StaticNames() {
  // Built once from the compiled-in tree: no name from a request reaches a file system.
  static const QHash<QByteArray, QByteArray> names = [] {
    QHash<QByteArray, QByteArray> table;
    QDirIterator it(":/web", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      table.insert(path.mid(5).toUtf8(), path.toUtf8());  // "/index.html" -> ":/web/index.html"
    }
    return table;
  }();
  return names;
}

// The request path serves just as a key into the table, and the file opened is the table's own
// value. A path such as "/../x" finds no entry and ends as 404.
WebResponse WebApi::Static(const WebRequest& request) const {
  const QByteArray name = request.path == "/" ? QByteArray("/index.html") : request.path;
  const auto it = StaticNames().constFind(name);
  if (it == StaticNames().constEnd()) return WebError(404, "no such page");
  QFile file(QString::fromUtf8(*it));
  if (!file.open(QIODevice::ReadOnly)) return WebError(404, "no such page");
  WebResponse r;
  r.contentType = ContentTypeOf(QString::fromUtf8(name));
  r.body = file.readAll();
  return r;
}

// Searches a fresh reading of the users file and returns a copy of the match, because the list
// itself is gone after the loop.
std::optional<WebUser> WebApi::UserNamed(const QByteArray& name) const {
  for (const WebUser& u : ReadWebUsers(usersFile_))
    if (u.name == name) return u;
  return std::nullopt;
}

// The session stays in the keeping of sessions_, so the pointer must not be used once End has been
// called for it.
WebSession* WebApi::SessionOf(const WebRequest& request) {
  const QByteArray token = WebSessionCookie(request.Header("cookie"));
  if (token.isEmpty()) return nullptr;
  return sessions_.Find(token, station_.Now());
}

// Gives the user behind a request without looking at a CSRF token, so by itself it is not enough
// for a request that changes something.
std::optional<WebUser> WebApi::Authenticate(const WebRequest& request) {
  WebSession* session = SessionOf(request);
  if (!session) return std::nullopt;
  // The file is read afresh, so a user removed from it is out at once.
  std::optional<WebUser> user = UserNamed(session->user);
  if (!user) sessions_.End(session->token);
  return user;
}

WebResponse WebApi::Handle(const WebRequest& request) {
  if (request.body.size() > kMaxBody) return WebError(413, "request body over 1 MiB");
  // Stands before the session check because a scraper has no session cookie; the callback decides
  // about access itself. Without a callback the path is treated as a page name.
  if (request.path == "/metrics" && metrics_) return metrics_(request);
  if (!request.path.startsWith("/api/")) {
    if (request.method != "GET" && request.method != "HEAD") return WebError(404, "no such page");
    return Static(request);
  }
  // Has to come before the session check, as the login is what creates the session.
  if (request.path == "/api/login") {
    if (request.method != "POST") return WebError(404, "no such endpoint");
    return Login(request);
  }
  WebSession* session = SessionOf(request);
  if (!session) return WebError(401, "not signed in");
  const std::optional<WebUser> user = UserNamed(session->user);
  if (!user) {
    sessions_.End(session->token);
    return WebError(401, "not signed in");
  }
  // A browser attaches the cookie by itself, even to a request the console's page did not make.
  // The token in a header shows that the sender has read an answer of this API.
  if (StateChanging(request.method) && !WebSessions::SameToken(request.Header("x-csrf-token"), session->csrf))
    return WebError(403, "missing or wrong X-CSRF-Token");
  return Routed(request, *user, *session);
}

// Goes from the lock on the caller's address to the body and then the password. A malformed body
// gives 400 without counting as a failed login, since Failed is reached just after a password
// check.
WebResponse WebApi::Login(const WebRequest& request) {
  const QDateTime now = station_.Now();
  if (sessions_.Locked(request.peer, now)) return WebError(429, "too many failed logins - try again later");
  QJsonObject body;
  if (!BodyObject(request, body) || !body.value("user").isString() || !body.value("password").isString())
    return WebError(400, "expected {\"user\": NAME, \"password\": PASSWORD}");
  const QByteArray name = body.value("user").toString().toUtf8();
  const QByteArray password = body.value("password").toString().toUtf8();
  // An invalid name is not looked up but treated as an unknown one, so it gets the same answer
  // after the same work.
  const std::optional<WebUser> user = ValidWebUserName(name) ? UserNamed(name) : std::nullopt;
  // An unknown name costs as much as a wrong password, so timing names no user.
  static const QByteArray dummy = HashWebPassword("not a password of anybody");
  // The comma expression checks the password against the dummy hash and throws the result away: an
  // unknown name fails even if the password happens to match the dummy.
  const bool ok = user ? check_(user->hash, password) : (check_(dummy, password), false);
  if (!ok) {
    ++counts_.failures;
    station_.WriteLog("Web login failed for " + Printable(name) + " from " + request.peer);
    if (sessions_.Failed(request.peer, now))
      station_.WriteLog("Web login: " + request.peer + " locked out for 10 minutes after 5 failed logins");
    return WebError(401, "wrong user name or password");
  }
  sessions_.Succeeded(request.peer);
  ++counts_.logins;
  const WebSession& session = sessions_.Create(user->name, now);
  station_.WriteLog("Web login " + user->name + " from " + request.peer + (user->admin ? " (admin)" : ""));
  WebResponse r = Ok(QJsonObject{{"csrf", QString::fromLatin1(session.csrf)},
                                 {"user", QString::fromLatin1(user->name)},
                                 {"admin", user->admin}});
  // HttpOnly keeps scripts in the page from reading the token, and SameSite=Strict keeps the
  // cookie off requests that come from other sites. Secure is added under TLS alone, because a
  // browser would not send such a cookie back over plain HTTP.
  QByteArray cookie = QByteArray(kCookieName) + '=' + session.token + "; HttpOnly; SameSite=Strict; Path=/";
  if (request.tls) cookie += "; Secure";
  r.headers.append({"Set-Cookie", cookie});
  return r;
}

WebResponse WebApi::Routed(const WebRequest& request, const WebUser& user, WebSession& session) {
  const QByteArray& m = request.method;
  // "/api/channels/3/on" becomes "channels", "3" and "on". split gives at least one part even for
  // an empty rest, so parts[0] exists.
  const QList<QByteArray> parts = request.path.mid(5).split('/');  // after "/api/"
  const QByteArray& first = parts[0];
  // A reloaded page that still has its cookie but has lost the CSRF token can fetch it again here.
  if (parts.size() == 1 && first == "session" && m == "GET") {
    return Ok(QJsonObject{{"csrf", QString::fromLatin1(session.csrf)},
                          {"user", QString::fromLatin1(user.name)},
                          {"admin", user.admin}});
  }
  if (parts.size() == 1 && first == "logout" && m == "POST") {
    station_.WriteLog("Web logout " + user.name + " from " + request.peer);
    const QByteArray token = session.token;  // the session goes with End
    sessions_.End(token);
    WebResponse r = Ok({});
    // Max-Age=0 makes the browser drop the cookie. Name and path must be those used at login, or
    // the old cookie would stay.
    r.headers.append({"Set-Cookie", QByteArray(kCookieName) + "=; HttpOnly; SameSite=Strict; Path=/; Max-Age=0" +
                                        (request.tls ? "; Secure" : "")});
    return r;
  }
  if (parts.size() == 1 && first == "status" && m == "GET") return Ok(Status(user));
  if (parts.size() == 1 && first == "log" && m == "GET") {
    const QUrlQuery query(QString::fromLatin1(request.query));
    qint64 since = 0;
    if (query.hasQueryItem("since")) {
      bool ok = false;
      since = query.queryItemValue("since").toLongLong(&ok);
      if (!ok || since < 0) return WebError(400, "since is not a sequence number");
    }
    QJsonArray lines;
    qint64 next = qMax<qint64>(since, 0);
    const LogView view = ViewOfLog();
    for (const WebLogBook::Line& l : log_.Since(since)) {
      // A line the user may not read still moves them past it.
      next = l.seq;
      if (const std::optional<QJsonObject> line = LogLineFor(l, user, view)) lines.append(*line);
    }
    if (since == 0 && lines.isEmpty()) next = log_.Next() - 1;
    return Ok(QJsonObject{{"lines", lines}, {"next", next}});
  }
  if (first == "channels" && parts.size() == 3) {
    const int index = ChannelIndex(parts[1]);
    // A channel the user may not view gets the same answer as one that does not exist, so the two
    // cannot be told apart.
    if (index < 0 || !user.MayView(index)) return WebError(404, "no such channel");
    return ChannelRequest(request, user, session, index, parts[2]);
  }
  if (first == "run" || first == "stop" || first == "master") {
    // AdminRequest makes no such check of its own, so a new admin endpoint must pass through this
    // one.
    if (!user.admin) return WebError(403, "for admin users only");
    return AdminRequest(request, user, parts);
  }
  return WebError(404, "no such endpoint");
}

// The verb is checked first, then the write permission, then the body and the station's state, so
// a user without the permission learns nothing from the later checks. A verb that succeeds falls
// out of its branch to the shared answer at the end, the channel's state after the change.
WebResponse WebApi::ChannelRequest(const WebRequest& request, const WebUser& user, WebSession& session, int index,
                                   const QByteArray& verb) {
  const QByteArray& m = request.method;
  const bool known = (m == "POST" && (verb == "on" || verb == "off" || verb == "text")) ||
                     (m == "PUT" && verb == "current");
  if (!known) return WebError(404, "no such endpoint");
  if (!user.MayWrite(index)) return WebError(403, QString("no write permission on channel %1").arg(index + 1));
  const QByteArray who = Who(user, request);
  const QByteArray number = QByteArray::number(index + 1);
  if (verb == "on" || verb == "off") {
    if (!station_.Running()) return WebError(409, "the station is not running");
    const bool on = verb == "on";
    // The switch reports for itself whether the station took it, and that answer counts even after
    // the check above.
    if (!(on ? station_.SwitchOn(index) : station_.SwitchOff(index))) return WebError(409, "the station is not running");
    station_.WriteLog(who + ": channel " + number + (on ? " on" : " off"));
  } else if (verb == "text") {
    QJsonObject body;
    if (!BodyObject(request, body) || !body.value("text").isString() ||
        (body.contains("macros") && !body.value("macros").isBool()))
      return WebError(400, "expected {\"text\": TEXT, \"macros\": bool}");
    // From here on the text is one byte per QChar, which is what the size limit and the logged
    // length count. Characters outside Latin-1 do not survive this step.
    const QByteArray text = body.value("text").toString().toLatin1();
    if (text.size() > kMaxText) return WebError(400, "text over 64 KiB");
    if (!station_.Running()) return WebError(409, "the station is not running");
    // Kept per session and channel, so what the writer holds lasts from one request to the next.
    RemoteWriter& writer = session.writers[index];
    writer.source = "web user " + user.name.toStdString();
    // An empty text is neither sent nor logged, but still gets the channel's state as a normal
    // answer.
    if (!text.isEmpty() && !station_.SendText(index, text, body.value("macros").toBool(false), writer))
      return WebError(409, QString("channel %1 did not take the text").arg(index + 1));
    if (!text.isEmpty()) {
      station_.WriteLog(who + ": channel " + number + " text, " + QByteArray::number(text.size()) +
                        (text.size() == 1 ? " character" : " characters") + ": \"" + TextHead(text) +
                        (text.size() > kLoggedText ? "...\"" : "\""));
    }
  } else {
    QJsonObject body;
    if (!BodyObject(request, body) || !body.value("entry").isString())
      return WebError(400, "expected {\"entry\": NAME}");
    const QString entry = body.value("entry").toString();
    const QStringList entries = station_.Channel(index).entries;
    if (!AllowedEntry(entry, entries)) return WebError(400, "the entry is not a file name of the channel's folder");
    // A name the program does not have must be a file the channel can send: a missing
    // one would otherwise sit there as the next entry and never go out.
    if (!entries.contains(entry)) {
      const QString why = station_.EntryRefusal(index, entry);
      if (!why.isEmpty()) return WebError(400, QString("%1 in Channel-%2: %3").arg(entry).arg(index + 1).arg(why));
    }
    // Reached just with an entry of the program or a name that EntryRefusal had nothing against.
    station_.SetCurrent(index, entry);
    station_.WriteLog(who + ": channel " + number + " entry " + entry.toLatin1());
  }
  return Ok(ForUser(Channel(index), user, index));
}

WebResponse WebApi::AdminRequest(const WebRequest& request, const WebUser& user, const QList<QByteArray>& parts) {
  const QByteArray& m = request.method;
  const QByteArray who = Who(user, request);
  const QByteArray& first = parts[0];
  if (parts.size() == 1 && m == "POST" && first == "run") {
    // Run on a running station succeeds without starting anything, so the request can be repeated;
    // Stop on a station that is not running is refused with 409.
    if (!station_.Running()) {
      station_.WriteLog(who + ": Run");
      const QString why = station_.Run();
      if (!why.isEmpty()) return WebError(409, why);
    }
    emit statusChanged();
    return Ok({});
  }
  if (parts.size() == 1 && m == "POST" && first == "stop") {
    if (!station_.Running()) return WebError(409, "the station is not running");
    station_.WriteLog(who + ": Stop");
    station_.Stop();
    emit statusChanged();
    return Ok({});
  }
  // Makes parts[1] below valid. A run or stop that matched nothing above, such as GET /api/run,
  // ends here as well.
  if (first != "master" || parts.size() < 2) return WebError(404, "no such endpoint");
  const QByteArray& what = parts[1];
  QJsonObject body;
  if (parts.size() == 2 && m == "POST" && what == "enable") {
    if (!BodyObject(request, body) || !body.value("enabled").isBool()) return WebError(400, "expected {\"enabled\": bool}");
    const bool enabled = body.value("enabled").toBool();
    station_.SetMasterEnabled(enabled);
    station_.WriteLog(who + (enabled ? ": master list enabled" : ": master list disabled"));
  } else if (parts.size() == 2 && m == "POST" && what == "lines") {
    if (!BodyObject(request, body) || !body.value("line").isString()) return WebError(400, "expected {\"line\": TEXT}");
    const QString line = body.value("line").toString();
    if (line.isEmpty() || line.size() > 255) return WebError(400, "a line of 1 to 255 characters");
    // One line: a break in it would save as two, and run as neither.
    if (line.contains('\n') || line.contains('\r')) return WebError(400, "a master line holds no line break");
    station_.AddMasterLine(line);
    station_.WriteLog(who + ": master line added: " + line.toLatin1());
  } else if (parts.size() == 3 && m == "DELETE" && what == "lines") {
    bool ok = false;
    const int k = parts[2].toInt(&ok);
    // toInt alone would take "+2" as 2 and "-0" as 0, so signs are refused by hand.
    if (!ok || k < 0 || parts[2].startsWith('+') || parts[2].startsWith('-')) return WebError(404, "no such line");
    // A running list consumes lines from its top, so an index can point at another line by
    // the time it arrives; a caller that names the line it means deletes only that one.
    if (!request.body.isEmpty()) {
      if (!BodyObject(request, body) || (body.contains("line") && !body.value("line").isString()))
        return WebError(400, "expected {\"line\": TEXT} or no body");
      const QStringList lines = station_.Master().lines;
      // An index past the end skips the comparison and is left for DeleteMasterLine to refuse.
      if (body.contains("line") && k < lines.size() && lines[k] != body.value("line").toString())
        return WebError(409, "line " + QString::number(k) + " is no longer that line");
    }
    // The text for the log must be fetched before the deletion; afterwards the index names another
    // line or none.
    const QStringList lines = station_.Master().lines;
    const QByteArray deleted = k < lines.size() ? lines[k].toLatin1() : QByteArray();
    if (!station_.DeleteMasterLine(k)) return WebError(404, "no such line");
    station_.WriteLog(who + ": master line " + QByteArray::number(k) + " deleted: " + deleted);
  } else if (parts.size() == 2 && m == "POST" && what == "reload") {
    station_.WriteLog(who + ": master list reloaded from Master.lst");
    station_.ReloadMaster();
  } else {
    return WebError(404, "no such endpoint");
  }
  // The master branches that were carried out meet here, since a refusal has returned earlier. The
  // answer is the list as it now stands.
  emit statusChanged();
  return Ok(Master());
}

// An empty sending, failed or remote goes out as null, so that a reader can tell none from a name.
// The view is not yet tied to a user; ForUser does that.
QJsonObject WebApi::Channel(int index) const {
  const WebChannel c = station_.Channel(index);
  return QJsonObject{{"n", index + 1},
                     {"mode", c.mode},
                     {"frequency", c.frequency},
                     {"level", c.levelDb},
                     {"rsid", c.rsid},
                     {"txOn", c.txOn},
                     {"status", c.status},
                     {"current", c.current},
                     {"sending", c.sending.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(c.sending)},
                     {"failed", c.failed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(c.failed)},
                     {"queued", c.queued},
                     {"remote", c.remote.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::fromLatin1(c.remote))},
                     {"onAir", QString::fromLatin1(onAir_[index])}};
}

// Works on its own copy of the object. For a user who is no admin an address is replaced by
// another text, not by null: they still see that somebody is connected. A null stays null.
QJsonObject WebApi::ForUser(QJsonObject channel, const WebUser& user, int index) {
  channel.insert("write", user.MayWrite(index));
  // Where the channel's remote user is, is for the admins.
  if (!user.admin && channel.value("remote").isString()) channel.insert("remote", LogView::kHiddenAddress);
  return channel;
}

QJsonObject WebApi::Master() const {
  const WebMaster m = station_.Master();
  return QJsonObject{{"enabled", m.enabled}, {"lines", QJsonArray::fromStringList(m.lines)}};
}

QJsonObject WebApi::LogLine(const WebLogBook::Line& l) {
  return QJsonObject{{"seq", l.seq}, {"time", l.time}, {"text", l.text}};
}

// Routed builds the view once per log request, so the lines of one answer are judged by the same
// settings.
LogView WebApi::ViewOfLog() const { return LogView(station_.Options().telnetPortBase); }

// No value means that the user may not read the line. A line the view has altered keeps its
// sequence number and time, so the caller's place in the log stays right.
std::optional<QJsonObject> WebApi::LogLineFor(const WebLogBook::Line& line, const WebUser& user, const LogView& view) {
  const std::optional<QString> text = view.For(user, line.text);
  if (!text) return std::nullopt;
  WebLogBook::Line shown = line;
  shown.text = *text;
  return LogLine(shown);
}

// Channels the user may not view are left out, so the array can hold fewer than 16; a reader must
// go by "n", not by position.
QJsonObject WebApi::Status(const WebUser& user) const {
  QJsonArray channels;
  for (int c = 0; c < 16; ++c)
    if (user.MayView(c)) channels.append(ForUser(Channel(c), user, c));
  return QJsonObject{
      {"running", station_.Running()},
      {"state", station_.State()},
      {"settings", SettingsJson(station_.Options())},
      {"channels", channels},
      {"master", Master()},
      {"clock", station_.Clock()},
      {"peak", QJsonObject{{"dbfs", peakDbfs_}, {"clipped", clipped_}}},
      {"user", QJsonObject{{"name", QString::fromLatin1(user.name)}, {"admin", user.admin}}},
  };
}

void WebApi::Echo(int channel, std::uint8_t character) {
  if (channel < 0 || channel >= 16) return;
  QByteArray& air = onAir_[channel];
  // What a receiver would print: control bytes other than a line end show as a blank.
  const char c = character == '\r' || character == '\n' ? ' ' : (character < 32 || character == 127 ? ' ' : char(character));
  air.append(c);
  // Keeps the newest characters: once the limit is reached, a new one pushes the oldest out at the
  // front.
  if (air.size() > kOnAirCharacters) air.remove(0, air.size() - kOnAirCharacters);
}

void WebApi::SetPeak(double dbfs, bool clipped) {
  // JSON has no infinity or NaN, so those become -100. Finite values are held between -100 and 20:
  // -130 is reported as -100.
  peakDbfs_ = std::isfinite(dbfs) ? qBound(-100.0, dbfs, 20.0) : -100.0;
  clipped_ = clipped;
}

}  // namespace tarnvik
