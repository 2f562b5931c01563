#pragma once

#include <QByteArray>
#include <QList>

#include "station/station_files.h"

namespace tarnvik {

// The codes anyone may have read: those the example station and the README gave out
// before the example had placeholders. Case counts, as it does at the login.
bool IsPublishedCode(const QByteArray& code);

// Run's warnings about PASSWORD.ini: codes published with the example (anyone may log in
// with them) and the example's placeholders (nobody can); none for a file of its own.
QList<QByteArray> PublishedCodeWarnings(const StationFiles& files);

}  // namespace tarnvik
