#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "station/station_files.h"

namespace tarnvik {

// --web-user: asks for the password (twice, without echo, on a terminal; one line of
// `in` otherwise), and writes or replaces the user's line of WEBUSERS.ini in the
// station's directory. The exit code: 0 done, 1 failed (with a line on err).
int RunWebUserCommand(const StationFiles& files, const std::string& name, std::uint32_t mask, bool admin,
                      std::FILE* in, std::FILE* err);

}  // namespace tarnvik
