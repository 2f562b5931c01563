/*
 * Builds a station together with the ways into it from outside: telnet, the web console and the
 * metrics. The constructor ties the station to its macros, remote users, telnet gateway and
 * programming, and Initialise then starts the station, the web console and the metrics in that
 * order. StartMetrics depends on the order, because it adds its route to the console only if web_
 * is there. A console or metrics listener that cannot start is reported to the operator and
 * dropped, and the station carries on.
 */
#include "app/station_assembly.h"

#include <QFile>
#include <QHostAddress>

#include "remote/published_codes.h"
#include "station/channel_plan_model.h"
#include "station/master_script.h"
#include "station/web_address.h"
#include "web/metrics_access.h"
#include "web/metrics_endpoint.h"
#include "web/metrics_listener.h"
#include "web/station_metrics.h"
#include "web/station_web_link.h"

namespace tarnvik {
namespace {

// "ADDRESS:PORT" as a URL has it ("[::1]:9100").
QString AddressText(const QHostAddress& address, quint16 port) {
  // An IPv6 address has colons of its own, so the brackets are what sets the port apart.
  const QString host = address.protocol() == QAbstractSocket::IPv6Protocol ? "[" + address.toString() + "]"
                                                                           : address.toString();
  return host + ":" + QString::number(port);
}

}  // namespace

StationAssembly::StationAssembly(StationClock& clock, StationWiring wiring, AssemblyWiring doors, QObject* parent)
    : QObject(parent),
      station_(clock, [&] {
        // The wiring is completed inside the initialiser because station_ takes it whole when it
        // is constructed. The warnings callback captures its own copy of the files, since wiring
        // itself is moved away at the end.
        wiring.telnetPortBase = doors.telnetPortBase;
        wiring.telnetAddress = doors.telnetAddress;
        // Codes matter only where callers can use them.
        if (doors.telnetPortBase > 0 || doors.ports)
          wiring.runWarnings = [files = wiring.files] { return PublishedCodeWarnings(files); };
        return std::move(wiring);
      }()),
      // ^C names the call sign as the field shows it typed: in capitals.
      macros_(clock, [this] { return station_.Model().Callsign().toUpper().toStdString(); }),
      remote_(station_.Model(), station_.Files(), station_.Log(), macros_, station_.ChannelControls(), clock,
              doors.loginGraceMs),
      gateway_(doors.telnetPortBase > 0
                   ? std::make_unique<TelnetGateway>(remote_, doors.telnetPortBase,
                                                     doors.telnetAddress.isEmpty()
                                                         ? QHostAddress(QHostAddress::Any)
                                                         : QHostAddress(doors.telnetAddress))
                   : nullptr),
      programming_(station_, macros_, doors.remote ? *doors.remote : static_cast<RemoteUsers&>(remote_)) {
  // Ports handed in by the caller win over the gateway made here. Without either, when
  // telnetPortBase is not above zero, the station is given a null pointer.
  station_.SetListenPorts(doors.ports ? doors.ports : gateway_.get());
  connect(&station_, &Station::characterSent, this,
          [this](int channel, std::uint8_t c) { remote_.Echo(channel, c); });
}

// Each object goes before the ones it calls: the listener refers to the endpoint, the console's
// metrics handler calls the endpoint, and the endpoint's scrape callback uses metrics_. Keep this
// order when adding another.
StationAssembly::~StationAssembly() {
  metricsListener_.reset();
  web_.reset();
  metricsEndpoint_.reset();
  metrics_.reset();
  // A station that goes while running stops here, while the doors it resets still exist.
  station_.Shutdown();
}

void StationAssembly::Initialise(const StationOptions& options) {
  station_.Initialise(options, [this] { programming_.Initialise(); });
  StartWeb(options);
  StartMetrics(options);
}

void StationAssembly::ReloadFiles() {
  OperatorLog& log = station_.Log();
  log.WriteLog("SIGHUP: reading the station's files again (PASSWORD.ini, BADHOST.ini and WEBUSERS.ini are read at "
               "every use)");
  programming_.Master().Reload();
  // The reload above is asked for in either case; only the line that reports it depends on the
  // file being there.
  if (QFile::exists(station_.Files().Path(MasterScript::kFileName))) {
    const qsizetype n = Model().Master().Lines().size();
    log.WriteLog(QByteArray(MasterScript::kFileName) + " read: " + QByteArray::number(n) + (n == 1 ? " line" : " lines") +
                 (station_.Running() ? ", the script starts again from its first line" : ""));
  }
  // The plan is read again only when the station is idle and has no unsaved edits. A run under
  // way, or still stopping, keeps the plan it has, and edits made by the operator are not
  // overwritten by the file.
  if (station_.Running() || station_.Stopping()) {
    log.WriteLog(QByteArray(ChannelPlanModel::kFileName) + ": this run keeps its plan, the next Run reads the file");
  } else if (station_.Plan().Unsaved()) {
    log.WriteLog(QByteArray(ChannelPlanModel::kFileName) + " not read: the plan has edits not saved");
  } else {
    station_.ReloadPlan();
  }
}

WebServer* StationAssembly::Web() { return web_ ? &web_->Server() : nullptr; }

// Zero means that there is no separate listener, even if the web console is serving the metrics.
quint16 StationAssembly::MetricsPort() const { return metricsListener_ ? metricsListener_->serverPort() : 0; }

void StationAssembly::StartWeb(const StationOptions& options) {
  if (options.webAddress.empty()) return;
  WebServerSettings settings;
  QString why;
  if (!ParseWebAddress(QString::fromStdString(options.webAddress), settings.address, settings.port, why)) {
    station_.Tell("*Err Web console: " + why + " - not started", true);
    return;
  }
  settings.certFile = QString::fromStdString(options.webCert);
  settings.keyFile = QString::fromStdString(options.webKey);
  settings.insecure = options.webInsecure;
  web_ = std::make_unique<StationWebLink>(station_, programming_, remote_);
  // Listen returns an empty text on success and the reason otherwise.
  why = web_->Listen(settings);
  if (why.isEmpty()) return;
  // Dropping the link makes Web() return null again, so StartMetrics, which runs next, treats the
  // console as absent.
  web_.reset();
  // The station runs on without it; the operator is told why.
  station_.Tell(why, true);
}

void StationAssembly::StartMetrics(const StationOptions& options) {
  const bool own = !options.metricsAddress.empty();
  // Metrics need at least one place to be served. A console alone gets the route, an address alone
  // gets the listener, and with both the two share one endpoint.
  if (!web_ && !own) return;
  metrics_ = std::make_unique<StationMetrics>(station_, remote_);
  // Web() is null here when only the separate listener was asked for or the console failed to
  // start.
  metrics_->SetWeb(Web());
  metricsEndpoint_ = std::make_unique<MetricsEndpoint>([this] { return metrics_->Scrape(); },
                                                       [this](const QByteArray& line) { station_.Log().WriteLog(line); });
  const QString tokenFile = QString::fromStdString(options.metricsTokenFile);
  if (!tokenFile.isEmpty()) {
    QByteArray token;
    QString why;
    // A token that cannot be read does not stop the metrics: the endpoint is left without one, and
    // HasToken() below then picks the wording for the log.
    if (ReadMetricsToken(tokenFile, token, why)) {
      metricsEndpoint_->SetToken(token);
    } else {
      station_.Tell("*Err Metrics: the token file " + tokenFile + " " + why + " - scrapes from elsewhere are refused",
                    true);
    }
  }
  const QString who = metricsEndpoint_->HasToken()
                          ? "callers on this machine, and from elsewhere with the bearer token of " + tokenFile
                          : QString("callers on this machine only: no --metrics-token-file");
  if (web_) {
    web_->Server().Api().SetMetrics([this](const WebRequest& request) { return metricsEndpoint_->Handle(request); });
    station_.Log().WriteLog(("Metrics on the web console at /metrics (" + who + ")").toLatin1());
  }
  if (!own) return;
  QHostAddress address;
  quint16 port = 0;
  QString why;
  // An address that cannot be used ends only the separate listener; a route already set on the
  // console above stays.
  if (!ParseWebAddress(QString::fromStdString(options.metricsAddress), address, port, why)) {
    station_.Tell("*Err Metrics: " + why + " - not started", true);
    return;
  }
  metricsListener_ = std::make_unique<MetricsListener>(*metricsEndpoint_);
  if (!metricsListener_->listen(address, port)) {
    // The reason is copied out first, because the reset destroys the listener that holds it.
    why = metricsListener_->errorString();
    metricsListener_.reset();
    // The station runs on without them; the operator is told why.
    station_.Tell(QString("*Err Metrics cannot listen on %1 port %2: %3 - not started")
                      .arg(address.toString())
                      .arg(port)
                      .arg(why),
                  true);
    return;
  }
  // The port is asked of the listener, so the line shows the one it is really bound to.
  station_.Log().WriteLog(
      ("Metrics on http://" + AddressText(address, metricsListener_->serverPort()) + "/metrics (" + who + ")")
          .toLatin1());
}

}  // namespace tarnvik
