#include "foundation/unix.h"

#include <cmath>
#include <ctime>
#include <mutex>

namespace foundation {

namespace {
constexpr int64_t kTicksTo1970 = 116444736000000000LL;
constexpr int64_t kTicksPerSecond = 10000000LL;

std::mutex gSourceLock;
TSystemTimeSource gSource;

int64_t SystemTicks() {
    {
        std::lock_guard<std::mutex> guard(gSourceLock);
        if (gSource) return gSource();
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec / 100 + kTicksTo1970;
}

// Division rounded to the nearest, halves to the even neighbour.
int64_t DivRoundEven(int64_t aValue, int64_t aDivisor) {
    int64_t q = aValue / aDivisor, r = aValue % aDivisor;
    if (r < 0) {
        r += aDivisor;
        --q;
    }
    if (2 * r > aDivisor || (2 * r == aDivisor && (q & 1))) ++q;
    return q;
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

TSystemTime FromMilliseconds(int64_t aDays, int64_t aMsOfDay) {
    TSystemTime t;
    int64_t y;
    unsigned m, d;
    CivilFromDays(aDays, y, m, d);
    t.Year = uint16_t(y);
    t.Month = uint16_t(m);
    t.Day = uint16_t(d);
    t.DayOfWeek = uint16_t(((aDays % 7) + 11) % 7); // 1970-01-01 was a Thursday
    t.Hour = uint16_t(aMsOfDay / 3600000);
    t.Minute = uint16_t(aMsOfDay / 60000 % 60);
    t.Second = uint16_t(aMsOfDay / 1000 % 60);
    t.Milliseconds = uint16_t(aMsOfDay % 1000);
    return t;
}
} // namespace

void SetSystemTimeSource(TSystemTimeSource aSource) {
    std::lock_guard<std::mutex> guard(gSourceLock);
    gSource = std::move(aSource);
}

int64_t UnixTimeNow() {
    return DivRoundEven(SystemTicks() - kTicksTo1970, kTicksPerSecond);
}

TSystemTime UnixTimeToSystemTime(int64_t aSeconds) {
    int64_t days = aSeconds / 86400, rest = aSeconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    return FromMilliseconds(days, rest * 1000);
}

TDateTime UnixTimeToLocalDateTime(int64_t aSeconds) {
    time_t t = time_t(aSeconds);
    tm local{};
    if (!localtime_r(&t, &local)) return double(aSeconds) / 86400.0 + kUnixEpochDateTime;
    return double(aSeconds + local.tm_gmtoff) / 86400.0 + kUnixEpochDateTime;
}

TDateTime UnixTimeToDateTime(uint64_t aSeconds) {
    return double(aSeconds) / 86400.0 + kUnixEpochDateTime;
}

int64_t DateTimeToUnixTime(TDateTime aDateTime) {
    return int64_t(std::nearbyint((aDateTime - kUnixEpochDateTime) * 86400.0));
}

TDateTime GetLocalTimeOffset() {
    time_t now = time_t(UnixTimeNow());
    tm local{};
    if (!localtime_r(&now, &local)) return 0;
    return double(local.tm_gmtoff) / 86400.0;
}

TDateTime Now() {
    int64_t ticks = SystemTicks() - kTicksTo1970;
    int64_t seconds = ticks / kTicksPerSecond;
    double fraction = double(ticks % kTicksPerSecond) / double(kTicksPerSecond);
    time_t t = time_t(seconds);
    tm local{};
    long offset = localtime_r(&t, &local) ? local.tm_gmtoff : 0;
    return (double(seconds + offset) + fraction) / 86400.0 + kUnixEpochDateTime;
}

TDateTime SystemTimeToDateTime(const TSystemTime& aTime) {
    int64_t days = DaysFromCivil(aTime.Year, aTime.Month, aTime.Day) + int64_t(kUnixEpochDateTime);
    double time =
        (aTime.Hour * 3600000.0 + aTime.Minute * 60000.0 + aTime.Second * 1000.0 + aTime.Milliseconds) /
        86400000.0;
    return days >= 0 ? double(days) + time : double(days) - time;
}

TSystemTime DateTimeToSystemTime(TDateTime aDateTime) {
    // Negative date-times keep the time of day as the absolute fraction.
    double whole = std::trunc(aDateTime);
    int64_t ms = int64_t(std::nearbyint(std::fabs(aDateTime - whole) * 86400000.0));
    int64_t days = int64_t(whole) - int64_t(kUnixEpochDateTime);
    if (ms >= 86400000) {
        ms -= 86400000;
        days += aDateTime >= 0 ? 1 : -1;
    }
    return FromMilliseconds(days, ms);
}

} // namespace foundation
