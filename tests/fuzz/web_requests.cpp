// Anything a caller could send the web console: a request head for the listener's gate,
// then the same request (method, path, query, headers, JSON body) through the API's
// handlers, signed in as an admin or not. The station behind it is a plain model, and
// passwords are compared as text, so the run explores the handlers rather than Argon2.
#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "web/web_api.h"
#include "web/web_listener.h"
#include "web/web_station.h"

namespace {

using namespace tarnvik;

class ModelStation : public WebStation {
 public:
  bool Running() const override { return running; }
  StationOptions Options() const override {
    StationOptions o;
    o.settings.callsign = "N0CALL";
    o.settings.driveDb = -3;
    return o;
  }
  WebChannel Channel(int c) const override {
    WebChannel w;
    w.mode = "BPSK31";
    w.frequency = 1000 + 100 * c;
    w.txOn = on[c];
    w.status = on[c] ? "idle" : "off";
    w.current = current[c];
    w.entries = {"NEWS.TXT"};
    return w;
  }
  WebMaster Master() const override { return WebMaster{enabled, lines}; }
  QString Clock() const override { return "12:00:00"; }
  QDateTime Now() const override { return now; }
  void WriteLog(const QByteArray& line) override { log.Add("12:00:00 > " + line); }
  bool SwitchOn(int c) override { return running && (on[c] = true); }
  bool SwitchOff(int c) override {
    on[c] = false;
    return running;
  }
  bool SendText(int, const QByteArray& text, bool, RemoteWriter& writer) override {
    writer.firstTextDue = false;
    return running && text.size() < 100000;
  }
  QString EntryRefusal(int, const QString& entry) const override {
    return entry.startsWith("NO") ? QString("no such file") : QString();
  }
  void SetCurrent(int c, const QString& entry) override { current[c] = entry; }
  QString Run() override {
    running = true;
    return {};
  }
  void Stop() override { running = false; }
  void SetMasterEnabled(bool e) override { enabled = e; }
  void AddMasterLine(const QString& line) override {
    if (lines.size() < 1000) lines << line;
  }
  bool DeleteMasterLine(int k) override {
    if (k < 0 || k >= lines.size()) return false;
    lines.removeAt(k);
    return true;
  }
  void ReloadMaster() override { lines.clear(); }

  bool running = false;
  bool on[16] = {};
  QString current[16];
  bool enabled = true;
  QStringList lines;
  QDateTime now = QDateTime(QDate(2026, 12, 18), QTime(12, 0), Qt::UTC);
  WebLogBook log;
};

bool PlainCheck(const QByteArray& hash, const QByteArray& password) { return hash == "$argon2id$" + password; }

struct Rig {
  Rig() {
    QFile users(dir.filePath("WEBUSERS.ini"));
    users.open(QIODevice::WriteOnly);
    users.write("fuzz $argon2id$pw 0xFFFFFFFF admin\nlow $argon2id$pw 0x00010003\n");
    users.close();
    api = std::make_unique<WebApi>(station, dir.filePath("WEBUSERS.ini"));
    api->SetPasswordCheck(&PlainCheck);
    WebRequest login;
    login.method = "POST";
    login.path = "/api/login";
    login.body = R"({"user":"fuzz","password":"pw"})";
    login.peer = "10.0.0.1";
    const WebResponse r = api->Handle(login);
    const QByteArray set = r.headers.isEmpty() ? QByteArray() : r.headers[0].second;
    cookie = set.left(set.indexOf(';'));
    csrf = r.body.mid(r.body.indexOf("\"csrf\":\"") + 8, 64);
  }
  QTemporaryDir dir;
  ModelStation station;
  std::unique_ptr<WebApi> api;
  QByteArray cookie, csrf;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static int argc = 1;
  static char name[] = "fuzz_web_requests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  static auto rig = std::make_unique<Rig>();
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

  // The gate's view of the raw bytes.
  WebRequestHead head;
  const qsizetype end = input.indexOf("\r\n\r\n");
  ParseWebRequestHead(end < 0 ? input : input.left(end + 2), head);

  // The handlers' view: "METHOD TARGET", header lines, an empty line, the body. The
  // words @COOKIE and @CSRF stand for the signed-in admin's.
  QByteArray text = input;
  text.replace("@COOKIE", rig->cookie).replace("@CSRF", rig->csrf);
  const qsizetype blank = text.indexOf("\n\n");
  const QList<QByteArray> lines = (blank < 0 ? text : text.left(blank)).split('\n');
  WebRequest request;
  const QList<QByteArray> first = lines[0].split(' ');
  request.method = first[0];
  const QByteArray target = first.size() > 1 ? first[1] : QByteArray("/");
  const qsizetype q = target.indexOf('?');
  request.path = q < 0 ? target : target.left(q);
  request.query = q < 0 ? QByteArray() : target.mid(q + 1);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon > 0) request.headers.append({lines[i].left(colon).toLower(), lines[i].mid(colon + 1).trimmed()});
  }
  request.body = blank < 0 ? QByteArray() : text.mid(blank + 2);
  request.peer = "10.0.0." + QByteArray::number(size % 7);
  const WebResponse response = rig->api->Handle(request);
  if (response.status < 200 || response.status > 599) __builtin_trap();
  // A user who signed out is signed in again for the next input.
  if (!rig->api->Authenticate(WebRequest{"GET", "/", {}, {{"cookie", rig->cookie}}, {}, {}, false})) {
    rig.reset();
    rig = std::make_unique<Rig>();
  }
  rig->station.now = rig->station.now.addSecs(7);
  return 0;
}
