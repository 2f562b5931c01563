#pragma once

#include <string>

namespace tarnvik {

// The manual page tarnvik(1) in roff, its options from the table --help prints.
std::string ManPage(const std::string& version);

}  // namespace tarnvik
