#include "app/station_assembly.h"

#include <QFile>
#include <QHostAddress>

#include "remote/published_codes.h"
#include "station/channel_plan_model.h"
#include "station/master_script.h"
#include "station/web_address.h"
#include "web/station_web_link.h"

namespace tarnvik {

StationAssembly::StationAssembly(StationClock& clock, StationWiring wiring, AssemblyWiring doors, QObject* parent)
    : QObject(parent),
      station_(clock, [&] {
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
  station_.SetListenPorts(doors.ports ? doors.ports : gateway_.get());
  connect(&station_, &Station::characterSent, this,
          [this](int channel, std::uint8_t c) { remote_.Echo(channel, c); });
}

StationAssembly::~StationAssembly() {
  web_.reset();
  // A station that goes while running stops here, while the doors it resets still exist.
  station_.Shutdown();
}

void StationAssembly::Initialise(const StationOptions& options) {
  station_.Initialise(options, [this] { programming_.Initialise(); });
  StartWeb(options);
}

void StationAssembly::ReloadFiles() {
  OperatorLog& log = station_.Log();
  log.WriteLog("SIGHUP: reading the station's files again (PASSWORD.ini, BADHOST.ini and WEBUSERS.ini are read at "
               "every use)");
  programming_.Master().Reload();
  if (QFile::exists(station_.Files().Path(MasterScript::kFileName))) {
    const qsizetype n = Model().Master().Lines().size();
    log.WriteLog(QByteArray(MasterScript::kFileName) + " read: " + QByteArray::number(n) + (n == 1 ? " line" : " lines") +
                 (station_.Running() ? ", the script starts again from its first line" : ""));
  }
  if (station_.Running() || station_.Stopping()) {
    log.WriteLog(QByteArray(ChannelPlanModel::kFileName) + ": this run keeps its plan, the next Run reads the file");
  } else if (station_.Plan().Unsaved()) {
    log.WriteLog(QByteArray(ChannelPlanModel::kFileName) + " not read: the plan has edits not saved");
  } else {
    station_.ReloadPlan();
  }
}

WebServer* StationAssembly::Web() { return web_ ? &web_->Server() : nullptr; }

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
  why = web_->Listen(settings);
  if (why.isEmpty()) return;
  web_.reset();
  // The station runs on without it; the operator is told why.
  station_.Tell(why, true);
}

}  // namespace tarnvik
