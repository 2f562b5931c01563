#pragma once

#include <QString>
#include <cstdint>

namespace tarnvik {

// A span of time as the log says it: "250 ms", "2.5 s", "4 s", "45 s", "3 min 14 s",
// "2 h 5 min", "3 d 4 h".
QString DurationText(std::int64_t ms);

}  // namespace tarnvik
