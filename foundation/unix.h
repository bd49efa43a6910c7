// Unix time and the date-time type: a date-time counts days since 1899-12-30 with the time of day
// as the fraction, so 25569.0 is 1970-01-01 00:00 UTC.
#pragma once

#include <cstdint>
#include <functional>

namespace foundation {

using TDateTime = double;
constexpr TDateTime kUnixEpochDateTime = 25569.0;

struct TSystemTime {
    uint16_t Year = 0, Month = 0, DayOfWeek = 0, Day = 0; // DayOfWeek: 0 Sunday
    uint16_t Hour = 0, Minute = 0, Second = 0, Milliseconds = 0;
};

// Current UTC time in whole seconds since 1970-01-01, rounded to the nearest (halves to even).
int64_t UnixTimeNow();
// The UTC calendar time of Unix seconds.
TSystemTime UnixTimeToSystemTime(int64_t aSeconds);
// The same moment as a local date-time; the UTC date-time when the zone conversion fails.
TDateTime UnixTimeToLocalDateTime(int64_t aSeconds);
// Seconds / 86400 + 25569, no time-zone change.
TDateTime UnixTimeToDateTime(uint64_t aSeconds);
// (aDateTime - 25569) * 86400, rounded to the nearest (halves to even).
int64_t DateTimeToUnixTime(TDateTime aDateTime);
// Local time minus UTC for the current moment, in days; 0 when the conversion fails.
TDateTime GetLocalTimeOffset();
// The current local date-time.
TDateTime Now();

TDateTime SystemTimeToDateTime(const TSystemTime& aTime);
TSystemTime DateTimeToSystemTime(TDateTime aDateTime);

// The clock behind UnixTimeNow and Now: 100 ns ticks since 1601-01-01 UTC. Tests install a fixed
// source; an empty function restores the system clock.
using TSystemTimeSource = std::function<int64_t()>;
void SetSystemTimeSource(TSystemTimeSource aSource);

} // namespace foundation
