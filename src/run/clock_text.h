// The time and date stamps of the report.
#pragma once

#include <string>

#include "common/host.h"

namespace ditdahs {

// HH:MM:SS on the 24-hour clock, rounded to the nearest second. The rounding
// stops at 23:59:59 so that the time always belongs to the date beside it.
std::string timeText(const ClockReading& reading);

// MM-DD-YYYY.
std::string dateText(const ClockReading& reading);

// One reading of the clock as the time text, " on " and the date text.
std::string stampText(Clock& clock);

}  // namespace ditdahs
