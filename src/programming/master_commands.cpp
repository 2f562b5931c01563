#include "programming/master_commands.h"

#include <QFile>
#include <QLocale>

#include "panel/operator_log.h"
#include "panel/panel.h"
#include "panel/station_clock.h"

namespace tarnvik {

MasterCommands::MasterCommands(Panel& panel, OperatorLog& log, const StationClock& clock)
    : panel_(panel), log_(log), clock_(clock) {}

QByteArray PrepareLine(const QByteArray& line) {
  QByteArray prepared = line.left(254);
  if (const auto comment = prepared.indexOf("//"); comment >= 0) prepared.truncate(comment);
  prepared = prepared.toUpper();
  prepared.replace(' ', "");
  prepared.replace('\t', "");
  prepared.replace(',', ' ');
  return prepared;
}

bool MasterCommands::ProcessListBoxCommand(const QByteArray& line) {
  const QByteArray prepared = PrepareLine(line);
  if (!prepared.startsWith('$')) return true;
  if (prepared.contains("$RELOAD")) Reload(prepared);
  return true;
}

void MasterCommands::Reload(const QByteArray& prepared) {
  panel_.masterList.ResetContent();
  QFile file(kMasterFile);
  if (!file.open(QIODevice::ReadOnly)) {
    log_.WriteLog("*Err ProcessListBoxCommand Reload- " + prepared);
    return;
  }
  panel_.masterList.AddString(kWaitLine);
  while (!file.atEnd()) {
    // Lines of at most 255 characters; a longer one reads as several.
    QByteArray text = file.readLine(256);
    while (text.endsWith('\n') || text.endsWith('\r')) text.chop(1);
    if (!text.isEmpty()) panel_.masterList.AddString(QString::fromLatin1(text));
  }
}

void MasterCommands::ClockTick() {
  // English names whatever the operator's locale: "Wed Jan 02 02:03:55 1980".
  const QLocale c(QLocale::C);
  panel_.clock.SetText(c.toString(clock_.Now(), "ddd MMM dd HH:mm:ss yyyy"));
}

}  // namespace tarnvik
